/*
 * Turns the [Web] section of the settings file into a TWebSettings and back, checks values as
 * staff type them, and builds the addresses that guests' phones open. Load replaces a missing or
 * unusable value with a default and reports nothing, while Refusal is the strict check and returns
 * a message. Judging an address is left to the module behind weblink::link(), which may be absent,
 * so each use of it handles a null link.
 */
#include "web/web_settings.h"

#include "common/paths.h"
#include "data/settings_file.h"

#include "web/web_link.h"

#include <QRegularExpression>

namespace
{
const QString kSection = QStringLiteral("Web");

// Only a missing key takes the default. A key that is present counts as on only when it is exactly
// 1 after trimming, so serve=true reads as off even though serve defaults to on.
bool flag(const TIniFile &ini, const QString &key, bool otherwise)
{
    const std::optional<QString> v = ini.value(kSection, key);
    return v ? v->trimmed() == QStringLiteral("1") : otherwise;
}

// The module's word on an address (0: none, or no module to ask).
int versionOf(const QString &address)
{
    const TWebLink *link = weblink::link();
    return link ? link->addressVersion(address) : 0;
}

// These wildcard forms are valid to listen on but are no destination for a phone, so baseUrl must
// put a real address in their place.
bool listensEverywhere(const QString &address)
{
    const QString a = address.trimmed();
    return a.isEmpty() || a == QStringLiteral("0.0.0.0") || a == QStringLiteral("::");
}
} // namespace

TWebSettings TWebSettings::Load()
{
    const TIniFile ini(inipath);
    TWebSettings s;
    s.scan = flag(ini, QStringLiteral("scan"), false);
    s.kitchen = flag(ini, QStringLiteral("kitchen"), false);
    s.serve = flag(ini, QStringLiteral("serve"), true);
    s.autoAccept = flag(ini, QStringLiteral("autoaccept"), false);
    s.address = ini.value(kSection, QStringLiteral("address")).value_or(QString()).trimmed();
    bool ok = false;
    const int port = ini.value(kSection, QStringLiteral("port")).value_or(QString()).trimmed().toInt(&ok);
    // Text that is no number, or a port outside 1 to 65535, falls back to 8088: 70000 parses but
    // fails the range test.
    s.port = ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : 8088;
    s.codeHost = ini.value(kSection, QStringLiteral("codehost")).value_or(QString()).trimmed();
    s.kitchenAllowed = AddressList(ini.value(kSection, QStringLiteral("kitchenallow")).value_or(QString()));
    s.shopName = ini.value(QStringLiteral("SettingEdit"), QStringLiteral("lab_shopname")).value_or(QString()).trimmed();
    return s;
}

bool TWebSettings::Save() const
{
    TIniFile ini(inipath);
    const auto one = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // The first write that fails ends the chain, so the keys before it may already be stored when
    // this returns false.
    return ini.write(kSection, QStringLiteral("scan"), one(scan)) &&
           ini.write(kSection, QStringLiteral("kitchen"), one(kitchen)) &&
           ini.write(kSection, QStringLiteral("serve"), one(serve)) &&
           ini.write(kSection, QStringLiteral("autoaccept"), one(autoAccept)) &&
           ini.write(kSection, QStringLiteral("address"), address) &&
           ini.write(kSection, QStringLiteral("port"), QString::number(port)) &&
           ini.write(kSection, QStringLiteral("codehost"), codeHost) &&
           ini.write(kSection, QStringLiteral("kitchenallow"), kitchenAllowed.join(QLatin1Char(',')));
}

QString TWebSettings::baseUrl(quint16 boundPort) const
{
    QString host = codeHost;
    if (host.isEmpty()) {
        const TWebLink *link = weblink::link();
        // The machine's first address on the restaurant's network when the server listens on all.
        host = !listensEverywhere(address) ? address : link ? link->machineAddress() : QStringLiteral("127.0.0.1");
    }
    if (versionOf(host) == 6)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(host).arg(boundPort ? boundPort : port);
}

QString TWebSettings::Refusal(const QString &address, const QString &port, const QString &codeHost, const QString &allowed)
{
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return QStringLiteral("端口应为1到65535的整数");
    // This must come before the address checks: without the module versionOf gives 0 for
    // everything, and good addresses would be refused as wrong.
    if (!weblink::link())
        return weblink::missing();
    if (!address.trimmed().isEmpty() && versionOf(address) == 0)
        return QStringLiteral("监听地址应为本机的IP地址，或留空监听所有地址");
    if (const QString h = codeHost.trimmed();
        !h.isEmpty() && versionOf(h) == 0 &&
        !QRegularExpression(
             QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"))
             .match(h)
             .hasMatch())
        return QStringLiteral("二维码地址应为本机的IP地址或主机名");
    for (const QString &a : AddressList(allowed))
        if (versionOf(a) == 0)
            return QStringLiteral("厨房屏幕地址“%1”不是IP地址").arg(a);
    return QString();
}

QStringList TWebSettings::AddressList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,，;；\\s]+")), Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

QString tableCodeUrl(const QString &baseUrl, int deskId, const QString &token)
{
    return QStringLiteral("%1/t?d=%2&k=%3").arg(baseUrl).arg(deskId).arg(token);
}
