#include "platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace platform {

namespace {
std::function<QStringList()> &candidateOverride()
{
    static std::function<QStringList()> f;
    return f;
}

QString inFolder(const QString &root)
{
    QString r = QDir::cleanPath(root);
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return r + QStringLiteral("brelvaware/");
}

// Mounted drives of the kinds a user can keep programs on: removable media, other fixed disks
// and network shares, each at its mount point under /media, /run/media or /mnt.
QStringList mountedDrives()
{
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        const QString root = s.rootPath();
        if (!s.isValid() || !s.isReady() || s.isReadOnly())
            continue;
        if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))
            || root.startsWith(QStringLiteral("/mnt/")))
            roots << root;
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}
} // namespace

QString executableName(const QString &base)
{
    return base;
}

QStringList relocationCandidates()
{
    if (candidateOverride())
        return candidateOverride()();
    QStringList out;
    // The per-user program data folder stands first, the home folder second, then the drives.
    out << inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    out << inFolder(QDir::homePath());
    for (const QString &root : mountedDrives())
        out << inFolder(root);
    return out;
}

void setRelocationCandidatesForTest(std::function<QStringList()> provider)
{
    candidateOverride() = std::move(provider);
}

bool startDetached(const QString &program, const QString &workingFolder)
{
    if (!QFile::exists(program))
        return false;
    return QProcess::startDetached(program, {}, workingFolder);
}

} // namespace platform
