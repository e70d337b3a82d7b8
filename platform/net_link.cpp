/*
 * Asks moduleEntry for the network module's link table once and keeps the answer, null included,
 * until the process ends.
 */
#include "platform/net_link.h"

#include "platform/platform.h"

namespace platform {

const TNetLink *netLink()
{
    static const TNetLink *link = []() -> const TNetLink * {
        using TEntry = const TNetLink *(*)();
        const auto entry = reinterpret_cast<TEntry>(moduleEntry(QStringLiteral("libqorpos_net.so"), "qorpos_net_link"));
        return entry ? entry() : nullptr;
    }();
    return link;
}

QString netLinkMissing()
{
    return QStringLiteral("网络与串口组件（libqorpos_net.so）未安装");
}

} // namespace platform
