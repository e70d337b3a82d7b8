/*
 * Turns the server's update reply into the rows that the updater shows and downloads.
 * BuildUpdateList parses the JSON, reads fields through text() and integer(), which accept strings
 * and numbers alike, keeps targets within the program folder through inside(), and then decides
 * whether the local copy has to be replaced. SizeText formats the sizes of the rows and of the
 * total.
 */
#include "updater/update_list.h"

#include "online/code_signing.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QString SizeText(qint64 bytes)
{
    // 2560 bytes is 2.5 KB and gives 2, while 3584 bytes is 3.5 KB and gives 4.
    const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0); // ties to even
    // The unit changes above 1000 KB, not at 1024: 1024000 bytes print as "1000 KB", 1025024 bytes
    // (1001 KB) as "0.98 MB".
    if (kb <= 1000)
        return QStringLiteral("%1 KB").arg(static_cast<qint64>(kb));
    return QString::number(kb / 1024.0, 'f', 2) + QStringLiteral(" MB");
}

namespace {
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(static_cast<qint64>(v.toDouble()));
    return QString();
}

int integer(const QJsonValue &v)
{
    return v.isDouble() ? static_cast<int>(v.toDouble()) : text(v).trimmed().toInt();
}

// The local path of a target, or "" when it would leave the program folder.
QString inside(const QString &programFolder, QString target)
{
    // Done before the split below, so that "..\x" is recognised as a step out of the folder too.
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test also refuses drive forms such as "C:x", which do not count as absolute paths.
    if (target.isEmpty() || QDir::isAbsolutePath(target) || target.contains(QLatin1Char(':')))
        return QString();
    for (const QString &part : target.split(QLatin1Char('/')))
        if (part == QStringLiteral(".."))
            return QString();
    return QDir(programFolder).filePath(target);
}
} // namespace

bool BuildUpdateList(const QString &reply, const QString &programFolder, QList<Tlistdata> &list, qint64 &total)
{
    list.clear();
    total = 0;
    if (!reply.contains(QStringLiteral("\"updatelist\"")))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return false;
    for (const QJsonValue &v : doc.object().value(QStringLiteral("updatelist")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString local = inside(programFolder, text(e.value(QStringLiteral("tofilename"))));
        if (local.isEmpty() || IsProtectedFile(local))
            continue;
        bool needed;
        // An existing file with ischeck_local 1 is left alone whatever its version. Otherwise
        // ischeck_version 1 asks for the file when the version texts differ at all, so an older
        // listed version replaces a newer local one. With neither check the file is needed.
        if (integer(e.value(QStringLiteral("ischeck_local"))) == 1 && QFile::exists(local))
            needed = false;
        else if (integer(e.value(QStringLiteral("ischeck_version"))) == 1)
            needed = platform::GetVersion(local) != text(e.value(QStringLiteral("version")));
        else
            needed = true;
        if (!needed)
            continue;
        Tlistdata d;
        // Numbers follow the accepted rows, so skipped entries leave no gaps.
        const int n = static_cast<int>(list.size()) + 1;
        d.nob = n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
        d.filename = text(e.value(QStringLiteral("filename")));
        d.tofilename = text(e.value(QStringLiteral("tofilename")));
        d.size = text(e.value(QStringLiteral("size")));
        // A size that is no number counts as 0 in the total, but d.size keeps the raw text, and
        // btnUpdateClick refuses such a row.
        bool ok = false;
        const qint64 bytes = d.size.trimmed().toLongLong(&ok);
        d.size1 = SizeText(ok ? bytes : 0);
        d.uptime = text(e.value(QStringLiteral("uptime")));
        d.sha256 = text(e.value(QStringLiteral("sha256"))).toLatin1();
        total += ok ? bytes : 0;
        list << d;
    }
    return true;
}
