/*
 * Searches two folders for the network module on first use and keeps the table it exports, or
 * null, for later calls.
 */
#include "netlink.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace platform {

const TNetLink *netLink()
{
    static const TNetLink *link = []() -> const TNetLink * {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &file : {here.filePath(QStringLiteral("libqorpos_net.so")), here.filePath(QStringLiteral("../lib/qorpos/libqorpos_net.so"))}) {
            // QLibrary's destructor does not unload the module, so the returned table stays valid.
            QLibrary module(file);
            if (!module.load())
                continue;
            using TEntry = const TNetLink *(*)();
            // A file without this entry point is passed over for the next candidate.
            if (auto entry = reinterpret_cast<TEntry>(module.resolve("qorpos_net_link")))
                return entry();
        }
        qDebug() << "network links: libqorpos_net.so not found beside" << here.path();
        return nullptr;
    }();
    return link;
}

QString netLinkMissing()
{
    return QStringLiteral("网络与串口组件（libqorpos_net.so）未安装");
}

} // namespace platform
