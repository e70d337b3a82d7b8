#include "online/update_check.h"

#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "data/settings_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

const QString kVersion = QStringLiteral("251111");
const QString kSubversion = QStringLiteral("02");
TUpdateInfo updateinfo;

TOnlineSettings LoadOnlineSettings()
{
    const TIniFile ini(inipath);
    TOnlineSettings s;
    s.apihost = ini.value(QStringLiteral("Online"), QStringLiteral("apihost")).value_or(QString()).trimmed();
    s.downhost = ini.value(QStringLiteral("Online"), QStringLiteral("downhost")).value_or(QString()).trimmed();
    s.publisherkey = ini.value(QStringLiteral("Online"), QStringLiteral("publisherkey")).value_or(QString()).trimmed();
    while (s.apihost.endsWith(QLatin1Char('/')))
        s.apihost.chop(1);
    while (s.downhost.endsWith(QLatin1Char('/')))
        s.downhost.chop(1);
    return s;
}

QString UpdateRequestUrl(const QString &apihost, const QString &deviceid, const QString *isbd)
{
    QString url = apihost + QStringLiteral("/api/index.php?s=Update&a=index_json&deviceid=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceid))
        + QStringLiteral("&version=") + kVersion + QStringLiteral("&subversion=") + kSubversion;
    if (isbd)
        url += QStringLiteral("&isbd=") + QString::fromLatin1(QUrl::toPercentEncoding(*isbd));
    return url;
}

namespace {
int integer(const QJsonValue &v)
{
    if (v.isDouble())
        return static_cast<int>(v.toDouble());
    if (v.isString())
        return v.toString().trimmed().toInt();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}

QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return QString();
}
} // namespace

TUpdateInfo ParseUpdateReply(const QString &reply)
{
    TUpdateInfo info;
    if (!reply.contains(QStringLiteral("\"version\"")))
        return info;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return info; // names "version" but says nothing usable
    const QJsonObject o = doc.object();
    info.answered = true;
    info.version = text(o.value(QStringLiteral("version")));
    info.subversion = text(o.value(QStringLiteral("subversion")));
    info.isupdate = integer(o.value(QStringLiteral("isupdate")));
    info.upstr = text(o.value(QStringLiteral("upstr")));
    info.downupdateurl = text(o.value(QStringLiteral("downupdateurl")));
    info.updateversion = text(o.value(QStringLiteral("updateversion")));
    info.isupupdate = integer(o.value(QStringLiteral("isupupdate")));
    info.helpurl = text(o.value(QStringLiteral("helpurl")));
    return info;
}

bool UpdateOffered(const TUpdateInfo &info)
{
    return info.answered && info.version != kVersion && info.isupdate == 1;
}

QString VersionVerdict(const QString &version, const QString &subversion)
{
    QString verdict = QStringLiteral("当前软件为最新版本无须升级");
    if (version != kVersion)
        verdict = QStringLiteral("当前版本太低，须要升级");
    if (subversion != kSubversion)
        verdict = QStringLiteral("当前版本子版本不一致，可升级");
    return verdict;
}

QString VersionReport(const QString &reply)
{
    const TUpdateInfo info = ParseUpdateReply(reply);
    if (!info.answered)
        return QStringLiteral("无法获取线上版本信息");
    const QString version = info.version.trimmed();
    const QString subversion = info.subversion.trimmed();
    const QString line = QStringLiteral("--------------------------------------------\r\n");
    return QStringLiteral("线上主版本：") + version + QStringLiteral("\r\n") + line + QStringLiteral("软件主版本：") + kVersion
        + QStringLiteral("\r\n") + line + QStringLiteral("线上子版本：") + subversion + QStringLiteral("\r\n") + line
        + QStringLiteral("当前子版本：") + kSubversion + QStringLiteral("\r\n") + line + VersionVerdict(version, subversion)
        + QStringLiteral("\r\n");
}

QString getisbd()
{
    const QString file = softpath + QStringLiteral("isbd.txt");
    if (!QFile::exists(file))
        return QStringLiteral("0");
    try {
        return rfileutf8(file).trimmed();
    } catch (const std::exception &) {
        return QStringLiteral("0");
    }
}

QString getmac()
{
    QString mac = platform::adapterAddress();
    if (mac.size() >= 3)
        return mac;
    mac = platform::sysfsAddress();
    if (mac.size() >= 3)
        return mac;
    // No adapter at all: the node of a generated identifier, as the last resort.
    const QByteArray node = QUuid::createUuid().toRfc4122().right(6);
    QStringList parts;
    for (char b : node)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

QString getdiskid()
{
    QString id = platform::machineGuid();
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id.isEmpty() ? getmac() : id;
}

QString ProgressText(const QString &title, qint64 received, qint64 total)
{
    const double percent = total > 0 ? static_cast<double>(received) / static_cast<double>(total) * 100.0 : 0.0;
    return (title.isEmpty() ? QStringLiteral("组件") : title) + QStringLiteral("加载中(") + QString::number(percent, 'f', 2) + QStringLiteral("%)");
}
