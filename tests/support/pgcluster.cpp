/*
 * Runs a PostgreSQL server for as long as the object lives, leaving start and stop to
 * pgcluster.sh, and builds the connection strings to it. Nothing is thrown when the start fails:
 * the reason is kept for error(), and running() stays false.
 */
#include "pgcluster.h"

#include "data/postgres_client.h"
#include "data/database.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

bool TPgCluster::run(const QStringList &command, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(QORPOS_TEST_SOURCE_DIR "/support/pgcluster.sh")} + command);
    // False also when bash could not be started, so both cases give this message.
    if (!p.waitForFinished(60000)) {
        FError = QStringLiteral("pgcluster.sh: did not finish");
        return false;
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        FError = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
        return false;
    }
    return true;
}

// The same cluster the suites that run on the server share (tests/support/pgcluster.sh), in a
// folder of this one's own.
TPgCluster::TPgCluster()
{
    if (!QFile::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb"))) {
        FError = QStringLiteral("PostgreSQL 15 is not installed (scripts/deps installs it)");
        return;
    }
    if (geteuid() == 0) // the server's user reaches the socket folder inside
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    FRunning = run({QStringLiteral("start"), socketFolder()});
}

TPgCluster::~TPgCluster()
{
    // FDir is removed after this body has run, so the server has stopped before its folder goes.
    if (FRunning)
        run({QStringLiteral("stop"), socketFolder()});
}

QString TPgCluster::socketFolder() const
{
    return FDir.path() + QStringLiteral("/cluster");
}

// A host that begins with a slash is taken by libpq as a socket folder; the port is then only part
// of the socket's file name.
QString TPgCluster::connection(const QString &database) const
{
    return QStringLiteral("host=%1 port=5432 user=qorpos dbname=%2").arg(socketFolder(), database);
}

// The name goes into the SQL unquoted, where PostgreSQL folds it to lower case, but into the
// connection string as it is, so it has to be a plain lower-case identifier.
QString TPgCluster::createDatabase(const QString &name)
{
    try {
        TPostgresClient(connection()).ExecSQL(QStringLiteral("CREATE DATABASE %1").arg(name));
    } catch (const EDatabaseError &) {
        // already there: the test finds out what it holds
    }
    return connection(name);
}
