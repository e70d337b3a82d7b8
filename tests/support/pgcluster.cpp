#include "pgcluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {
bool asRoot()
{
    return geteuid() == 0;
}
} // namespace

bool TPgCluster::run(const QStringList &command, QString *output)
{
    QProcess p;
    QStringList args = command;
    QString program = args.takeFirst();
    if (asRoot()) {
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        FError = program + QStringLiteral(": did not finish");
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

TPgCluster::TPgCluster()
{
    FBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
    if (!QFile::exists(FBin + QStringLiteral("initdb"))) {
        FError = QStringLiteral("PostgreSQL 15 is not installed (scripts/deps installs it)");
        return;
    }
    const QString dir = FDir.path();
    if (asRoot() && !run({QStringLiteral("true")})) // runuser works
        return;
    if (asRoot()) {
        // The folder belongs to the server's user; the tests (root) still reach its socket.
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir});
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    }
    if (!run({FBin + QStringLiteral("initdb"), QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-A"), QStringLiteral("trust"),
              QStringLiteral("-U"), QStringLiteral("qorpos"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}))
        return;
    if (!run({FBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-l"), dir + QStringLiteral("/log"),
              QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("-k %1 -c listen_addresses= -p 5432 -c fsync=off").arg(dir), QStringLiteral("start")}))
        return;
    FRunning = true;
}

TPgCluster::~TPgCluster()
{
    if (FRunning)
        run({FBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), FDir.path() + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
}

QString TPgCluster::connection(const QString &database) const
{
    return QStringLiteral("host=%1 port=5432 user=qorpos dbname=%2").arg(FDir.path(), database);
}

QString TPgCluster::createDatabase(const QString &name)
{
    QString out;
    run({FBin + QStringLiteral("psql"), QStringLiteral("-h"), FDir.path(), QStringLiteral("-U"), QStringLiteral("qorpos"), QStringLiteral("-d"),
         QStringLiteral("postgres"), QStringLiteral("-c"), QStringLiteral("CREATE DATABASE %1").arg(name)},
        &out);
    return connection(name);
}
