/*
 * Serves the guests' ordering pages, the kitchen display and the sheet of table codes over HTTP,
 * on a thread and a database connection of its own. A request enters through handle, which checks
 * what the caller may do, picks the method that reads or writes, and turns exceptions into
 * replies. Guests' orders take a longer way: priced at once, queued, then written together and
 * answered late by writeOrders. Changes in the data start a short timer, after which pushChanges
 * sends open streams whatever differs from what they were last told. TWebService controls all this
 * from the window thread and must create, open and delete the server in that order, the last two
 * on the server's own thread.
 */
#include "web/web_server.h"

#include "common/time_and_numbers.h"
#include "data/change_watch.h"
#include "data/database.h"
#include "data/program_database.h"
#include "common/change_notifier.h"
#include "people/staff_service.h"
#include "table/menu_service.h"
#include "table/table_service.h"
#include "web/kitchen_display.h"
#include "web/scan_codes.h"
#include "web/web_orders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace
{

// The names the server acts under when no person is signed in: the kitchen marking dishes served,
// and the guests' own screen when orders are accepted on arrival.
const QString kDeviceKitchen = QStringLiteral("厨房显示");
const QString kDeviceGuests = QStringLiteral("扫码点餐");
const QString kCodeExpired = QStringLiteral("此二维码已失效，请扫描桌上的新二维码");
// Ids in one "served" request; 200 pass, 201 are answered 400.
constexpr int kMaxServedLines = 200;

// Every answer: nothing from elsewhere runs in the pages, nothing is framed or sniffed.
void secure(TWebReply &reply)
{
    // Appended to the list, so the Cache-Control a reply already carries stays. handle calls this
    // for what it returns, and writeOrders again for the late answers, which do not pass through
    // handle.
    reply.headers
        << qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff"))
        << qMakePair(QByteArray("Content-Security-Policy"),
                     QByteArray(
                         "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; frame-ancestors 'none'"))
        << qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer"));
}

// Object as compact JSON. These answers show a table, menu or kitchen at one moment, so no-store
// keeps a browser from showing an old one again.
TWebReply json(const QJsonObject &o, int status = 200)
{
    TWebReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    r.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"));
    return r;
}

// The one shape of a refusal: a body of {"error": message} with the status beside it, so a page
// can show the words as they come.
TWebReply refused(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

// The program's own page files: only these names, never a path from the request.
TWebReply pageFile(const QString &name)
{
    // Both the list of names allowed and their content types. handle cuts the eight characters of
    // "/static/" off the path, so /static/phone.js looks up "phone.js"; a name with further
    // slashes or dots matches no key and gets 404.
    static const QHash<QString, QByteArray> kinds{{QStringLiteral("phone.html"), "text/html; charset=utf-8"},
                                                  {QStringLiteral("kitchen.html"), "text/html; charset=utf-8"},
                                                  {QStringLiteral("phone.js"), "text/javascript; charset=utf-8"},
                                                  {QStringLiteral("kitchen.js"), "text/javascript; charset=utf-8"},
                                                  {QStringLiteral("common.js"), "text/javascript; charset=utf-8"},
                                                  {QStringLiteral("pages.css"), "text/css; charset=utf-8"}};
    // The cache belongs to the process, not to one TWebServer, so it outlives a restart of the
    // service and needs its own lock.
    static QMutex lock;
    static QHash<QString, QByteArray> read;
    const auto kind = kinds.constFind(name);
    if (kind == kinds.constEnd())
        return refused(404, QStringLiteral("没有这个页面"));
    QByteArray body;
    {
        QMutexLocker held(&lock);
        // Read from the program's resources at the first request and kept, as they cannot change
        // while it runs. A failed open stores nothing, so the next request tries again.
        if (!read.contains(name)) {
            QFile f(QStringLiteral(":/web/") + name);
            if (!f.open(QIODevice::ReadOnly))
                return refused(500, QStringLiteral("页面文件缺失"));
            read.insert(name, f.readAll());
        }
        body = read.value(name);
    }
    TWebReply r;
    r.contentType = *kind;
    r.body = body;
    // Unlike no-store, this lets a browser keep the page but makes it ask before using it, so a
    // page from an updated program is picked up.
    r.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache"));
    return r;
}

// A whole positive number as the query gives it (digits only, no sign, no spaces).
int positiveNumber(const QString &text, int otherwise = -1)
{
    // Nine digits at most, so toInt cannot overflow: 999999999 still fits an int. "0" matches too
    // and gives 0, which is why callers that need a table test for <= 0 and not just for -1.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch() ? text.toInt() : otherwise;
}

// Prices leave the server in cents, here as in the menu and the totals, so the pages need no
// decimal fractions.
QJsonArray notesJson(const TLineNotes &notes)
{
    QJsonArray out;
    for (const TLineNote &n : notes)
        out << QJsonObject{{QStringLiteral("title"), n.title}, {QStringLiteral("price"), n.price.cents()}};
    return out;
}

// A state without words here gives an empty string, which reaches the page as an empty "state".
QString lineStateName(TLineStat stat)
{
    switch (stat) {
    case TLineStat::Waiting: return QStringLiteral("待制作");
    case TLineStat::Served: return QStringLiteral("已出菜");
    case TLineStat::Returned: return QStringLiteral("已退菜");
    default: return QString();
    }
}

// No default case, so a compiler that checks switches over enums can warn when a state is added
// without its words; the return below covers values outside the enum.
QString orderStateName(TWebOrderStat stat)
{
    switch (stat) {
    case TWebOrderStat::Pending: return QStringLiteral("已提交，等待服务员确认");
    case TWebOrderStat::Accepted: return QStringLiteral("已接单");
    case TWebOrderStat::Refused: return QStringLiteral("未接单");
    }
    return QString();
}

// One server-sent event: the blank line ends it. The data must hold no line break, which would cut
// it short; compact JSON keeps to that, as breaks inside strings are escaped.
QByteArray sseEvent(const QByteArray &data)
{
    return QByteArrayLiteral("data: ") + data + QByteArrayLiteral("\n\n");
}

} // namespace

// --- the server ----------------------------------------------------------------------------------

TWebServer::TWebServer(const TWebSettings &settings) : FSettings(settings)
{
}

TWebServer::~TWebServer()
{
    // Needs FServer and FDatabase both still there: writeOrders commits and then responds through
    // the connections. Without a successful open nothing can have been queued.
    if (FServer)
        writeOrders(); // what arrived before the stop is kept and answered
    delete FServer;    // closes the connections before the database goes
    FServer = nullptr;
}

// Must run on the thread the server lives on, because the timers made here fire there. On false,
// error holds the reason and the object is only fit to be deleted. The timers and signals are set
// up after listening has succeeded, so a failed open leaves none running.
bool TWebServer::open(QString *error)
{
    const TWebLink *link = weblink::link();
    if (!link) {
        *error = weblink::missing();
        return false;
    }
    try {
        FDatabase = OpenProgramDatabase();
        FDatabase->UseDurableJournal(); // as the till's own: every commit on disk
    } catch (const EDatabaseError &e) {
        *error = ProgramDatabaseUnusable(e.message());
        return false;
    }
    // A connection's end may be reported when this object is already gone; the guarded pointer
    // turns that report into nothing.
    QPointer<TWebServer> self(this);
    FServer = link->listen(
        FSettings.address, FSettings.port, [this](const TWebRequest &r) { return handle(r); },
        [self](quint64 connection) {
            if (self)
                self->FStreams.remove(connection);
        },
        error, &FPort);
    if (!FServer)
        return false;
    // What other tills and this one's windows write reaches the streams within a fraction of a
    // second: this one's announcements at once, any other connection's at the next look.
    FSoon = new QTimer(this);
    FSoon->setSingleShot(true);
    FSoon->setInterval(30);
    connect(FSoon, &QTimer::timeout, this, &TWebServer::pushChanges);
    FWrite = new QTimer(this);
    FWrite->setSingleShot(true);
    // Zero means as soon as the event loop has handled what is already waiting, so requests that
    // came in together are all queued before writeOrders runs.
    FWrite->setInterval(0);
    connect(FWrite, &QTimer::timeout, this, &TWebServer::writeOrders);
    FWatcher = new TDatabaseWatcher(*FDatabase, this, 250);
    connect(FWatcher, &TDatabaseWatcher::changedElsewhere, this, &TWebServer::changed);
    TChangeNotifier &notifier = TChangeNotifier::program();
    // The notifier's signals may be raised on another thread. Qt then queues the call, so changed
    // runs on this object's thread and FStreams needs no lock.
    connect(&notifier, &TChangeNotifier::deskChanged, this, &TWebServer::changed);
    connect(&notifier, &TChangeNotifier::catalogueChanged, this, &TWebServer::changed);
    connect(&notifier, &TChangeNotifier::ordersChanged, this, &TWebServer::changed);
    // A stream that carries nothing for a while is asked after, so a phone gone is noticed.
    FPing = new QTimer(this);
    FPing->setInterval(15000);
    connect(FPing, &QTimer::timeout, this, [this] {
        const TWebLink *l = weblink::link();
        // keys() is a copy, so entries can be removed while looping. A line beginning with a colon
        // is a comment in an event stream: the browser drops it and the page sees no event.
        for (const quint64 c : FStreams.keys())
            if (!l->push(FServer, c, QByteArrayLiteral(": ping\n\n")))
                FStreams.remove(c);
    });
    FPing->start();
    return true;
}

// Order matters in this chain: the size is checked before anything is parsed, and /api/kitchen/
// stands before the general /api/ branch, which would ask a kitchen screen for a table's code.
// Whatever a method throws as a std::exception or one of the program's own errors becomes a reply
// in the catches below.
TWebReply TWebServer::handle(const TWebRequest &r)
{
    TWebReply reply;
    try {
        if (r.body.size() > weborders::kMaxBody)
            reply = refused(413, QStringLiteral("请求内容过长"));
        else if (r.method == "GET" && r.path == QStringLiteral("/t"))
            reply = phonePage(r);
        else if (r.method == "GET" && r.path.startsWith(QStringLiteral("/static/")))
            reply = pageFile(r.path.mid(8));
        else if (r.path.startsWith(QStringLiteral("/api/kitchen/"))) {
            if (!FSettings.kitchen)
                reply = refused(404, QStringLiteral("厨房显示未开启"));
            else if (!kitchenAllowed(r))
                reply = refused(403, QStringLiteral("此设备未获准查看厨房显示，请在系统设置中加入它的地址，或使用厨房密钥"));
            else if (r.method == "GET" && r.path == QStringLiteral("/api/kitchen/lines"))
                reply = kitchenLines(r);
            else if (r.method == "GET" && r.path == QStringLiteral("/api/kitchen/events")) {
                TStream s;
                s.kind = TStream::Kitchen;
                s.station = r.queryValue(QStringLiteral("station")).isEmpty()
                                ? -1
                                : positiveNumber(r.queryValue(QStringLiteral("station")));
                reply = s.station < -1 ? refused(400, QStringLiteral("档口不正确")) : stream(r, s);
            } else if (r.method == "POST" && r.path == QStringLiteral("/api/kitchen/served"))
                reply = kitchenServed(r);
            else
                reply = refused(404, QStringLiteral("没有这个地址"));
        } else if (r.method == "GET" && r.path == QStringLiteral("/kitchen"))
            reply = kitchenPage(r);
        else if (r.method == "GET" && r.path == QStringLiteral("/codes"))
            reply = codesSheet(r);
        else if (r.path.startsWith(QStringLiteral("/api/"))) {
            // A missing or malformed "d" gives -1 and is refused without reading the database. The
            // token check also fills in generation, which ties the later calls to the party now at
            // the table and not to an earlier one.
            const int deskId = positiveNumber(r.queryValue(QStringLiteral("d")));
            int generation = 0;
            if (!FSettings.scan)
                reply = refused(404, QStringLiteral("本店未开启扫码点餐"));
            else if (deskId <= 0 || !scancodes::TableTokenValid(*FDatabase, signingKey(), deskId,
                                                                r.queryValue(QStringLiteral("k")), &generation))
                reply = refused(403, kCodeExpired);
            else if (r.method == "GET" && r.path == QStringLiteral("/api/menu"))
                reply = menu(r, deskId);
            else if (r.method == "GET" && r.path == QStringLiteral("/api/table"))
                reply = table(r, deskId, generation);
            else if (r.method == "POST" && r.path == QStringLiteral("/api/order"))
                reply = order(r, deskId, generation);
            else if (r.method == "POST" && r.path == QStringLiteral("/api/call"))
                reply = call(r, deskId);
            else if (r.method == "GET" && r.path == QStringLiteral("/api/events")) {
                TStream s;
                s.kind = TStream::Table;
                s.deskId = deskId;
                s.generation = generation;
                reply = stream(r, s);
            } else
                reply = refused(404, QStringLiteral("没有这个地址"));
        } else
            reply = refused(404, QStringLiteral("没有这个页面"));
    } catch (const EWebOrderError &e) {
        // This catch has to stand before the one for EMessageError, its base class, or an order's
        // own status would be lost and answered as 409.
        reply = refused(e.status(), e.message());
    } catch (const EDatabaseError &e) {
        // The database's own message is left out; a guest can do nothing with it.
        reply = refused(503, QStringLiteral("收银系统暂时无法读写数据，请稍后再试或呼叫服务员"));
    } catch (const EMessageError &e) {
        reply = refused(409, e.message());
    } catch (const std::exception &) {
        reply = refused(500, QStringLiteral("收银系统出错，请呼叫服务员"));
    }
    secure(reply);
    return reply;
}

TWebReply TWebServer::phonePage(const TWebRequest &r)
{
    if (!FSettings.scan)
        return refused(404, QStringLiteral("本店未开启扫码点餐"));
    // Sent whole even when the code is no longer valid, with only the status changed: the script
    // in it has to run to show the guest why.
    TWebReply page = pageFile(QStringLiteral("phone.html"));
    const int deskId = positiveNumber(r.queryValue(QStringLiteral("d")));
    if (deskId <= 0 || !scancodes::TableTokenValid(*FDatabase, signingKey(), deskId, r.queryValue(QStringLiteral("k"))))
        page.status = 403; // the page says so itself, from the answer of its first request
    return page;
}

// Everything a phone needs to build an order, the same for all tables. streamEvent hashes this
// object as the menu's version, so any field added here makes phones read the menu again when it
// changes; what differs by table belongs in menu instead.
QJsonObject TWebServer::menuObject()
{
    QJsonArray categories, dishes, notes;
    for (const TCategoryItem &c : menuservice::LoadDishCategories(*FDatabase))
        categories << QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("title"), c.title}};
    for (const TDishItem &d : menuservice::LoadDishes(*FDatabase, 0)) {
        QJsonArray specs;
        for (const TSpecItem &s : d.Specs)
            specs << QJsonObject{
                {QStringLiteral("id"), s.skuid}, {QStringLiteral("title"), s.title}, {QStringLiteral("price"), s.Price.cents()}};
        dishes << QJsonObject{{QStringLiteral("id"), d.caipinid},
                              {QStringLiteral("title"), d.title},
                              {QStringLiteral("price"), d.Price.cents()},
                              {QStringLiteral("cid"), d.cid},
                              {QStringLiteral("specs"), specs}};
    }
    for (const TNotePreset &n : linenotes::Presets(*FDatabase))
        notes << QJsonObject{{QStringLiteral("id"), n.id},
                             {QStringLiteral("title"), n.title},
                             {QStringLiteral("price"), n.price.cents()},
                             {QStringLiteral("cid"), n.categoryId}};
    return QJsonObject{{QStringLiteral("shop"), FSettings.shopName},
                       {QStringLiteral("categories"), categories},
                       {QStringLiteral("dishes"), dishes},
                       {QStringLiteral("notes"), notes}};
}

TWebReply TWebServer::menu(const TWebRequest &, int deskId)
{
    QJsonObject o = menuObject();
    // The table's title is added after menuObject, so that it stays out of the version. A table
    // that cannot be loaded gives an empty title, not an error.
    const std::optional<TFloorDesk> desk = menuservice::LoadFloorDesk(*FDatabase, deskId);
    o.insert(QStringLiteral("desk"), desk ? desk->title : QString());
    return json(o);
}

// What one party sees: the lines on its table and the orders it sent from its phones. /api/table
// and the streams both use it, so a page can treat either in the same way. "total" is that of the
// table's lines; each order carries its own total, which is not added in.
QJsonObject TWebServer::tableObject(int deskId, int generation)
{
    QJsonArray lines, orders;
    const TDeskLines open = deskservice::LoadLines(*FDatabase, deskId);
    for (const TDeskLine &l : open.lines)
        lines << QJsonObject{{QStringLiteral("title"), l.title},
                             {QStringLiteral("qty"), l.quantity},
                             {QStringLiteral("amount"), l.subtotal.cents()},
                             {QStringLiteral("state"), lineStateName(l.stat)},
                             {QStringLiteral("notes"), notesJson(l.notes)}};
    for (const TWebOrder &o : weborders::OfParty(*FDatabase, deskId, generation)) {
        // A line's amount is its unit price, modifiers included, times the quantity: two at 18.50
        // go out as 3700. A specification is put in brackets after the dish, in one title.
        QJsonArray ol;
        for (const TWebOrderLine &l : o.lines)
            ol << QJsonObject{
                {QStringLiteral("title"), l.spec.isEmpty() ? l.title : QStringLiteral("%1（%2）").arg(l.title, l.spec)},
                {QStringLiteral("qty"), l.quantity},
                {QStringLiteral("amount"), l.amount().cents()},
                {QStringLiteral("notes"), notesJson(l.notes)}};
        orders << QJsonObject{{QStringLiteral("id"), o.id},
                              {QStringLiteral("time"), o.time.toString(QStringLiteral("HH:mm"))},
                              {QStringLiteral("state"), orderStateName(o.stat)},
                              {QStringLiteral("pending"), o.stat == TWebOrderStat::Pending},
                              {QStringLiteral("reason"), o.reason},
                              {QStringLiteral("total"), o.total().cents()},
                              {QStringLiteral("lines"), ol}};
    }
    const bool calling = weborders::Calls(*FDatabase).contains(deskId);
    return QJsonObject{{QStringLiteral("lines"), lines},
                       {QStringLiteral("total"), open.total.cents()},
                       {QStringLiteral("orders"), orders},
                       {QStringLiteral("calling"), calling}};
}

TWebReply TWebServer::table(const TWebRequest &, int deskId, int generation)
{
    return json(tableObject(deskId, generation));
}

TWebReply TWebServer::order(const TWebRequest &r, int deskId, int generation)
{
    // startsWith lets a "; charset=utf-8" follow. An ordinary HTML form cannot send this type, so
    // a form on some other site cannot place an order.
    if (!r.headers.value("content-type").startsWith("application/json"))
        return refused(415, QStringLiteral("订单格式不正确"));
    // Checked and priced now; written with the others that arrive in this turn of the event loop,
    // in one commit (one wait for the disk for a dining room of phones, every order on disk before
    // its phone hears 已提交).
    FQueued << TQueued{r.connection, weborders::Price(*FDatabase, deskId, generation, weborders::ParseOrder(r.body))};
    // The first order of a turn starts the timer and later ones join its batch. An order that
    // fails to parse or price has thrown before this point, so handle answers it at once and it is
    // never queued.
    if (!FWrite->isActive())
        FWrite->start();
    TWebReply later;
    // Tells the link to send nothing yet. The connection's number waits in FQueued, and
    // writeOrders owes it exactly one respond.
    later.deferred = true;
    return later;
}

// Writes the queued orders in one unit of work, then answers. replies must stay in step with
// queued, one entry each in the same order, since the answers are matched by index: with three
// phones of which the second is refused, replies[1] is that refusal and the other two still get
// their ids.
void TWebServer::writeOrders()
{
    // Emptied before any work, so an order cannot be written twice and one arriving later belongs
    // to the next batch.
    const QList<TQueued> queued = std::exchange(FQueued, {});
    if (queued.isEmpty())
        return;
    QList<TWebReply> replies;
    QList<TWebAccepted> accepted;
    try {
        // The outer unit around both the writing and the accepting, so an order and the lines it
        // puts on the table reach the disk in the same commit.
        TUnitOfWork unit(*FDatabase);
        QList<weborders::TPricedOrder> orders;
        for (const TQueued &q : queued)
            orders << q.order;
        const QList<weborders::TWritten> written = weborders::WriteAll(*FDatabase, orders, nowLocal());
        for (const weborders::TWritten &w : written) {
            if (!w.error.isEmpty()) {
                replies << refused(w.status, w.error);
                continue;
            }
            QString state = orderStateName(TWebOrderStat::Pending);
            if (FSettings.autoAccept) {
                // Confirmed as it arrives, by the guests' own screen; what cannot be (a dish gone
                // off the menu meanwhile) waits for a waiter.
                try {
                    // Accept works in the name of whoever is acting on this thread; this object
                    // lends it the guests' screen for the length of the block.
                    people::TActingDevice guests(kDeviceGuests, TRole::Waiter);
                    accepted << weborders::Accept(*FDatabase, w.id);
                    // Reached only when Accept returned. If it refuses, state keeps the words for
                    // waiting and the order stays written as pending. Any other exception goes to
                    // the outer catch and undoes the whole batch.
                    state = orderStateName(TWebOrderStat::Accepted);
                } catch (const EWebOrderError &) {
                }
            }
            replies << json(QJsonObject{{QStringLiteral("id"), w.id}, {QStringLiteral("state"), state}});
        }
        unit.commit();
    } catch (const std::exception &) {
        // Nothing of them was written: every phone is told so and may send again.
        replies.clear();
        // Without this the lines of orders just undone would still be announced, and the kitchen
        // could get tickets for dishes that are on no table.
        accepted.clear();
        for (qsizetype i = 0; i < queued.size(); ++i)
            replies << refused(503, QStringLiteral("收银系统暂时无法保存订单，请稍后再试或呼叫服务员"));
    }
    // Only from here on is anyone told: the commit has either succeeded or been replaced by
    // refusals for all.
    const TWebLink *link = weblink::link();
    for (qsizetype i = 0; i < queued.size(); ++i) {
        secure(replies[i]);
        link->respond(FServer, queued[i].connection, replies[i]);
    }
    // Comes last, so whoever listens finds the lines already in the database.
    for (const TWebAccepted &done : accepted)
        emit linesAccepted(done.deskId, done.lineIds, done.added);
}

// Says true only after the call is written; a database error leaves through handle as 503.
TWebReply TWebServer::call(const TWebRequest &, int deskId)
{
    weborders::Call(*FDatabase, deskId, nowLocal());
    return json(QJsonObject{{QStringLiteral("calling"), true}});
}

// Read at first use and kept for the server's life, since each guest request needs it. If reading
// throws, FKey stays empty and the next request tries again.
const QByteArray &TWebServer::signingKey()
{
    if (FKey.isEmpty())
        FKey = scancodes::SigningKey(*FDatabase); // the shop's, made once and never changed
    return FKey;
}

// Either a listed address or the kitchen key is enough. The address is tried first, as it costs no
// database read. A key in the query hides one in the header: if the first is wrong, the second is
// not tried.
bool TWebServer::kitchenAllowed(const TWebRequest &r)
{
    if (FSettings.kitchenAllowed.contains(r.remote))
        return true;
    QString key = r.queryValue(QStringLiteral("key"));
    if (key.isEmpty())
        key = QString::fromLatin1(r.headers.value("x-kitchen-key"));
    return !key.isEmpty() && scancodes::KitchenKeyValid(*FDatabase, key);
}

TWebReply TWebServer::kitchenPage(const TWebRequest &r)
{
    if (!FSettings.kitchen)
        return refused(404, QStringLiteral("厨房显示未开启"));
    // As with the phones' page, the HTML goes out even when the screen is not admitted; the lines
    // themselves come from /api/kitchen/, which checks again.
    TWebReply page = pageFile(QStringLiteral("kitchen.html"));
    if (!kitchenAllowed(r))
        page.status = 403; // the page says why, from its first request's answer
    return page;
}

// The open lines of one station, or of all when station is -1. The streams compare this object
// with the one last sent, so it must hold nothing that changes by itself.
QJsonObject TWebServer::kitchenObject(int station)
{
    QJsonArray lines;
    for (const TKitchenLine &l : kitchendisplay::OpenLines(*FDatabase, station >= 0 ? std::optional<int>(station) : std::nullopt))
        lines << QJsonObject{{QStringLiteral("id"), l.id},         {QStringLiteral("desk"), l.desk},
                             {QStringLiteral("deskId"), l.deskId}, {QStringLiteral("title"), l.title},
                             {QStringLiteral("qty"), l.quantity},  {QStringLiteral("notes"), notesJson(l.notes)},
                             {QStringLiteral("since"), l.sinceMs}, {QStringLiteral("batch"), l.batch}};
    const QString title = station >= 0 ? kitchendisplay::StationTitle(*FDatabase, station) : QStringLiteral("全部档口");
    return QJsonObject{{QStringLiteral("station"), title}, {QStringLiteral("lines"), lines}};
}

TWebReply TWebServer::kitchenLines(const TWebRequest &r)
{
    const QString wanted = r.queryValue(QStringLiteral("station"));
    const int station = wanted.isEmpty() ? -1 : positiveNumber(wanted);
    if (station < -1 || (station > 0 && kitchendisplay::StationTitle(*FDatabase, station).isEmpty()))
        return refused(404, QStringLiteral("没有这个档口"));
    QJsonObject o = kitchenObject(station);
    // The server's clock goes into this answer alone. Inside kitchenObject it would make each
    // event differ from the last, and pushChanges would send to every kitchen screen at every
    // look.
    o.insert(QStringLiteral("now"), QDateTime::currentMSecsSinceEpoch());
    return json(o);
}

TWebReply TWebServer::kitchenServed(const TWebRequest &r)
{
    if (!r.headers.value("content-type").startsWith("application/json"))
        return refused(415, QStringLiteral("格式不正确"));
    // Broken JSON, a body that is no object and a missing "lines" all end as an empty array or a
    // null document, and are refused by the one test below.
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonArray wanted = doc.object().value(QStringLiteral("lines")).toArray();
    if (!doc.isObject() || wanted.isEmpty() || wanted.size() > kMaxServedLines)
        return refused(400, QStringLiteral("请选择出菜的菜品"));
    QList<int> ids;
    for (const QJsonValue &v : wanted) {
        // JSON numbers arrive as doubles, so range and wholeness are checked before the narrowing:
        // 2.5 becomes 2 and no longer matches, 2147483648 is over the limit, and text falls back
        // to -1. One bad id refuses the whole request before anything is marked.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 1 || d > 2147483647.0 || d != static_cast<double>(static_cast<qint64>(d)))
            return refused(400, QStringLiteral("格式不正确"));
        ids << static_cast<int>(d);
    }
    people::TActingDevice kitchen(kDeviceKitchen, TRole::Waiter);
    const int done = kitchendisplay::MarkServed(*FDatabase, ids);
    return json(QJsonObject{{QStringLiteral("served"), done}});
}

TWebReply TWebServer::codesSheet(const TWebRequest &r)
{
    if (!FSettings.scan)
        return refused(404, QStringLiteral("本店未开启扫码点餐"));
    // The sheet carries working codes for the tables, so it asks for the same permission as the
    // kitchen display.
    if (!kitchenAllowed(r))
        return refused(403, QStringLiteral("此设备未获准打印二维码"));
    const TWebLink *link = weblink::link();
    QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>扫码点餐二维码</title>"
                       "<link rel=\"stylesheet\" href=\"/static/pages.css\"></head><body class=\"codes\">");
    // Built with FPort, the port the link reported back when it began to listen.
    const QString base = FSettings.baseUrl(FPort);
    for (const TFloorDesk &d : menuservice::LoadFloorDesks(*FDatabase, 0)) {
        const QString url = tableCodeUrl(base, d.id, scancodes::TableToken(*FDatabase, d.id));
        int size = 0;
        const QByteArray modules = link->qrCode(url.toUtf8(), &size);
        QString path;
        // modules holds size rows of size bytes, non-zero for dark. Each dark one becomes a unit
        // square moved by 4, the quiet margin a QR code needs: the corner at 0,0 gives "M4
        // 4h1v1h-1z". The margin on both sides makes the picture size + 8 wide, 33 for a code of
        // 25.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (modules[y * size + x])
                    path += QStringLiteral("M%1 %2h1v1h-1z").arg(x + 4).arg(y + 4);
        // Path and title go in through one arg call, so a title containing something like "%2" is
        // not taken for a placeholder. It is escaped because it lands in HTML.
        html +=
            QStringLiteral("<figure><svg viewBox=\"0 0 %1 %1\" xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"%1\" "
                           "height=\"%1\" fill=\"#fff\"/>"
                           "<path d=\"%2\" fill=\"#000\"/></svg><figcaption>%3<br><small>扫码点餐</small></figcaption></figure>")
                .arg(size + 8)
                .arg(path, d.title.toHtmlEscaped());
    }
    html += QStringLiteral("</body></html>");
    TWebReply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = html.toUtf8();
    // A table's code goes out of date, so a stored copy of the sheet could be printed with codes
    // that no longer work.
    reply.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"));
    return reply;
}

// The first event travels in the reply's body and is remembered as last, so the next push sends
// only a change. It is made before the stream is registered: if reading fails, handle answers with
// an error and no half-open stream remains. "retry: 1000" has the browser reconnect a second after
// a break.
TWebReply TWebServer::stream(const TWebRequest &r, TStream s)
{
    s.last = streamEvent(s);
    FStreams.insert(r.connection, s);
    TWebReply reply;
    reply.stream = true;
    reply.contentType = "text/event-stream; charset=utf-8";
    reply.body = QByteArrayLiteral("retry: 1000\n") + sseEvent(s.last);
    return reply;
}

// The full state a stream should show now, not a difference, so a phone that missed events is
// right again after the next one. The same data must give the same bytes, as pushChanges compares
// them.
QByteArray TWebServer::streamEvent(const TStream &s)
{
    QJsonObject event;
    if (s.kind == TStream::Kitchen) {
        event = kitchenObject(s.station);
    } else {
        // A phone whose code went out of date (the table was settled, cleared or its party moved)
        // is told so at once, not at its next order.
        TQueryResult gen = FDatabase->GetTable(
            QStringLiteral("SELECT coalesce(scangen, 0) FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(s.deskId)});
        // A deleted table has no row and counts as expired as well. A phone that came with
        // generation 7 gets this once the table stands at 8; its later events are the same bytes
        // and are not sent again.
        if (gen.RowCount() == 0 || gen.FieldAsInteger(0) != s.generation) {
            event = QJsonObject{{QStringLiteral("expired"), kCodeExpired}};
        } else {
            // The phone reads the menu again when its version moves; the table's state comes whole.
            if (FMenu.isEmpty())
                FMenu =
                    QCryptographicHash::hash(QJsonDocument(menuObject()).toJson(QJsonDocument::Compact), QCryptographicHash::Sha1)
                        .toHex()
                        .left(16);
            // FMenu is the first 16 hex digits of the menu's hash, worked out once and shared by
            // the streams until pushChanges clears it. Only this short version travels with each
            // event; the menu itself is fetched from /api/menu.
            event = QJsonObject{{QStringLiteral("menu"), QString::fromLatin1(FMenu)},
                                {QStringLiteral("table"), tableObject(s.deskId, s.generation)}};
        }
    }
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

void TWebServer::changed()
{
    // A running timer is not started afresh: ten changes within its 30 ms give one push, and a
    // steady flow of changes cannot put it off. FSoon is null until open has made it.
    if (FSoon && !FSoon->isActive())
        FSoon->start();
}

void TWebServer::pushChanges()
{
    if (FStreams.isEmpty())
        return;
    const TWebLink *link = weblink::link();
    // Cleared once a round, so the menu is read again at most once however many phones are
    // connected.
    FMenu.clear();
    // Keyed by what is shown: "k-1" for all stations, "t12/3" for table 12 in generation 3. Six
    // phones at one table cost one reading.
    QHash<QString, QByteArray> made; // one reading for the streams that show the same
    try {
        for (auto it = FStreams.begin(); it != FStreams.end();) {
            const QString what = it->kind == TStream::Kitchen ? QStringLiteral("k%1").arg(it->station)
                                                              : QStringLiteral("t%1/%2").arg(it->deskId).arg(it->generation);
            if (!made.contains(what))
                made.insert(what, streamEvent(*it));
            const QByteArray now = made.value(what);
            if (now != it->last) {
                if (!link->push(FServer, it.key(), sseEvent(now))) {
                    // erase returns the next entry, so the step at the end of the loop must be
                    // skipped or a stream would be missed.
                    it = FStreams.erase(it);
                    continue;
                }
                // Set only after a successful push, so last is what was really handed over.
                it->last = now;
            }
            ++it;
        }
    } catch (const EDatabaseError &) {
        // Streams reached before the error have their last up to date and are passed over next
        // time; the others still differ and get theirs.
        FSoon->start(); // the database was busy: the streams are told at the next try
    }
}

// --- the service on the window thread ------------------------------------------------------------

TWebService::TWebService(QObject *parent) : QObject(parent)
{
}

TWebService::~TWebService()
{
    // The thread object is a child of this one, and Qt aborts the program if a QThread is
    // destroyed while running.
    stop();
}

// Called from the window thread, which waits until the server has opened or failed. On failure the
// thread and the server are gone again and the service is as after stop, ready for another start.
bool TWebService::start(const TWebSettings &settings, QString *error)
{
    // A server already running is taken down first, so its port is free if the new settings use
    // the same one.
    stop();
    FSettings = settings;
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("web server"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. The service owns it and has to delete it itself.
    auto *server = new TWebServer(settings);
    server->moveToThread(FThread);
    // Queued, so what listens to the service runs on the window thread and does not hold up the
    // server.
    connect(server, &TWebServer::linesAccepted, this, &TWebService::linesAccepted, Qt::QueuedConnection);
    FThread->start();
    bool opened = false;
    QString why;
    quint16 port = 0;
    // Blocking keeps opened, why and port alive while the lambda writes to them by reference.
    // Called from the server's own thread, this would wait for itself for ever.
    QMetaObject::invokeMethod(
        server,
        [&] {
            opened = server->open(&why);
            port = server->port();
        },
        Qt::BlockingQueuedConnection);
    if (!opened) {
        // Deleted on its own thread, where its timers and connections live. This has to come
        // before quit, since the event loop must still run to carry it out.
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        FThread->quit();
        FThread->wait();
        delete FThread;
        FThread = nullptr;
        if (error)
            *error = why;
        return false;
    }
    FServer = server;
    FPort = port;
    return true;
}

// Does nothing when no server runs, so start and the destructor can call it without asking.
void TWebService::stop()
{
    if (!FThread)
        return;
    if (FServer) {
        // The server's destructor still writes and answers queued orders, so this call can take as
        // long as a commit.
        TWebServer *server = FServer;
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        FServer = nullptr;
    }
    FThread->quit();
    // quit only asks the event loop to end; the thread object may be deleted once wait has seen it
    // finish.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    FPort = 0;
}
