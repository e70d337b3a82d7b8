#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of the tests' own: initdb into a temporary folder, the server on a Unix
// socket in that folder (no TCP, trust for the one local user), stopped and removed at the end. No
// system service and no password are involved. Run as root, the server runs as the postgres user.
class TPgCluster {
public:
    TPgCluster();
    ~TPgCluster();
    bool running() const { return FRunning; }
    QString error() const { return FError; }
    // A connection string to a database of the cluster (created when missing).
    QString connection(const QString &database = QStringLiteral("postgres")) const;
    QString createDatabase(const QString &name); // returns its connection string

private:
    bool run(const QStringList &command, QString *output = nullptr); // pgcluster.sh with these arguments
    QString socketFolder() const;
    QTemporaryDir FDir;
    bool FRunning = false;
    QString FError;
};
