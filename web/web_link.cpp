/*
 * Looks up the web module's function table on first use and keeps the result, even a null one, for
 * the rest of the program's run.
 */
#include "web/web_link.h"

#include "platform/platform.h"

namespace weblink
{

const TWebLink *link()
{
    static const TWebLink *loaded = []() -> const TWebLink * {
        using TEntry = const TWebLink *(*)();
        const auto entry = reinterpret_cast<TEntry>(platform::moduleEntry(QStringLiteral("libqorpos_web.so"), "qorpos_web_link"));
        return entry ? entry() : nullptr;
    }();
    return loaded;
}

QString missing()
{
    return QStringLiteral("扫码点餐组件（libqorpos_web.so）未安装");
}

} // namespace weblink
