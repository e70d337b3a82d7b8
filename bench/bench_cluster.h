#pragma once
// A PostgreSQL cluster of the bench's own in a temporary folder (every commit on disk, as a
// restaurant's server runs), named in the program folder's config.ini while it lives, then
// stopped. The benches that use it define QORPOS_SOURCE_DIR.
#include "common/paths.h"
#include "data/settings_file.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

class TBenchCluster {
public:
    TBenchCluster() : FSocket(QStringLiteral("/tmp/qorpos-bench-%1").arg(QCoreApplication::applicationPid()))
    {
        FStarted = run(QStringLiteral("start"));
        if (!FStarted) {
            std::fprintf(stderr, "the PostgreSQL cluster did not start (scripts/deps installs postgresql-15)\n");
            return;
        }
        TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"),
                                QStringLiteral("postgresql://qorpos@localhost:5432/postgres?host=%1").arg(FSocket));
    }
    ~TBenchCluster()
    {
        if (FStarted)
            run(QStringLiteral("stop"));
    }
    TBenchCluster(const TBenchCluster &) = delete;
    TBenchCluster &operator=(const TBenchCluster &) = delete;
    bool started() const { return FStarted; }

private:
    bool run(const QString &command) const
    {
        return QProcess::execute(QStringLiteral("bash"), {QStringLiteral(QORPOS_SOURCE_DIR "/tests/support/pgcluster.sh"), command,
                                                          FSocket, QStringLiteral("durable")})
            == 0;
    }
    QString FSocket;
    bool FStarted = false;
};
