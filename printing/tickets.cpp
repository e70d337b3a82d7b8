/*
 * Reads bill lines and settled orders from the database and turns them into layout text, a JSON
 * array of rows whose cells are objects with a title and drawing flags. The loaders and the
 * builders are separate steps: a caller loads the lines, and for a receipt the TPaidOrder, then
 * hands them to a builder, which does no database work itself. Each builder fills its own TLayout,
 * so no state is shared between tickets. addprint later parses the text with ReadLayout and
 * decides fonts, wrapping and positions, so the flag names used here must match the ones it looks
 * up.
 */
#include "printing/tickets.h"
#include "table/line_notes.h"

#include "people/member_service.h"

#include "data/query_builder.h"
#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "common/pricing.h"
#include "data/database.h"
#include "common/money.h"
#include "common/states.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The caption before the table number with one colon, whether the shop typed one or not
// ("桌位号：" and "桌位号" both print "桌位号：05").
QString tableLabel(const QString &caption, const QString &bh)
{
    QString c = caption.trimmed();
    // Loops because a caption may end in several colons of either width: "桌号：:" with table 05
    // gives "桌号：05".
    while (c.endsWith(QChar(0xFF1A)) || c.endsWith(QLatin1Char(':')))
        c.chop(1);
    return c + QStringLiteral("：") + bh;
}
} // namespace

namespace {
// One cell: the title and the flags that the ticket sets; isdel travels as text.
QJsonObject cell(const QString &title, std::initializer_list<std::pair<const char *, int>> flags = {}, const char *isdel = nullptr)
{
    QJsonObject o{{QStringLiteral("title"), title}};
    for (const auto &[key, value] : flags)
        o.insert(QString::fromUtf8(key), value);
    // Without isdel the key is left out, and addprint then takes 0, plain text. The text "1" works
    // as a flag because GetSafeInteger also parses strings.
    if (isdel)
        o.insert(QStringLiteral("isdel"), QString::fromUtf8(isdel));
    return o;
}

// Collects the rows of one ticket in printing order. The number of cells in a row matters:
// addprint refuses the whole ticket when any row has more cells than the settings have columns.
class TLayout {
public:
    void row(std::initializer_list<QJsonObject> cells)
    {
        QJsonArray r;
        for (const QJsonObject &c : cells)
            r.append(c);
        FRows.append(r);
    }
    // The title is only a placeholder: with isline set to 1, addprint draws as many hyphens as fit
    // the paper instead.
    void separator() { row({cell(QStringLiteral("---"), {{"isline", 1}})}); }
    void date(const QDateTime &now) { row({cell(QStringLiteral("日期：") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm")))}); }
    QString text() const { return QString::fromUtf8(QJsonDocument(FRows).toJson(QJsonDocument::Compact)); }

private:
    QJsonArray FRows;
};

const char *isdelOf(const TTicketLine &l)
{
    return l.stat == TLineStat::Returned ? "1" : "0";
}

// Shared by both line loaders. The condition goes into the SQL as text, so callers build it from
// integers and constants only.
QList<TTicketLine> loadLines(TDatabase &db, const QString &condition)
{
    TQueryBuilder orm(db, QStringLiteral("qor_orders_detail"));
    TTablePtr t = orm.Where(condition).Order(QStringLiteral("id ASC")).Select();
    // A failed read raises instead of returning an empty list, which would print as a ticket
    // without dishes.
    if (!t)
        throw EDatabaseError(QStringLiteral("读取订单明细失败"));
    QList<TTicketLine> lines;
    // Runs parallel to lines: ids[i] is the database id of lines[i], so both must grow together
    // for the notes to land on the right dish.
    QList<int> ids;
    for (; !t->Eof(); t->Next()) {
        ids << static_cast<int>(TQueryBuilder::GetFieldAsInteger(t.get(), QStringLiteral("id")));
        // The amount is worked out from unit price and quantity; the notes stay empty until all
        // the ids are known.
        lines << TTicketLine{TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("title")),
                             TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("quantity")),
                             pricing::lineAmount(TQueryBuilder::GetFieldAsDouble(t.get(), QStringLiteral("oneprice")),
                                                 TQueryBuilder::GetFieldAsDouble(t.get(), QStringLiteral("quantity"))),
                             lineStatOf(TQueryBuilder::GetFieldAsInteger(t.get(), QStringLiteral("stat"))), QString()};
    }
    // One call fetches the notes of all the lines, rather than one per dish; a line without an
    // entry gets a default TLineNotes.
    const QHash<int, TLineNotes> notes = linenotes::OfLines(db, ids);
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].notes = notesText(notes.value(ids[i]));
    return lines;
}
} // namespace

QList<TTicketLine> LoadOpenTicketLines(TDatabase &db, int deskId)
{
    // The issettle=0 part keeps out lines of earlier, already settled bills of the same table.
    return loadLines(db, QStringLiteral("deskid=%1 AND issettle=0 AND %2").arg(deskId).arg(kShownStatSql));
}

QList<TTicketLine> LoadOrderTicketLines(TDatabase &db, int orderId)
{
    return loadLines(db, QStringLiteral("rootid=%1 AND %2").arg(orderId).arg(kShownStatSql));
}

QString LoadOrderBh(TDatabase &db, int orderId)
{
    TQueryBuilder orm(db, QStringLiteral("qor_orders"));
    TTablePtr t = orm.Where(QStringLiteral("id=%d"), orderId).First();
    return TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("bh"));
}

TPaidOrder LoadPaidOrder(TDatabase &db, int orderId)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ordid, paytype, shishou, zhaoling, nums, allprice, price, zkrate, zkprice, jmprice, moling "
                                                "FROM qor_orders WHERE id = ?"),
                                 {qint64(orderId)});
    // An order that is not found returns these defaults: empty texts, no pay type and 100 percent.
    // discounted() is then false, as gross and due are both empty.
    TPaidOrder o;
    if (t.RowCount() == 0)
        return o;
    o.ordid = t.FieldAsString(0);
    o.paytype = payTypeOf(t.FieldAsInteger(1));
    o.shishou = TMoney::fromYuan(t.FieldAsDouble(2)).toString();
    o.zhaoling = TMoney::fromYuan(t.FieldAsDouble(3)).toString();
    o.nums = t.FieldAsString(4);
    // discounted() compares gross and due as text, so both must go through the same TMoney
    // formatting; otherwise equal sums could look like a discount.
    o.gross = TMoney::fromYuan(t.FieldAsDouble(5)).toString();
    o.due = TMoney::fromYuan(t.FieldAsDouble(6)).toString();
    o.percent = static_cast<int>(t.FieldAsInteger(7));
    o.percentOff = TMoney::fromYuan(t.FieldAsDouble(8)).toString();
    o.amountOff = TMoney::fromYuan(t.FieldAsDouble(9)).toString();
    o.roundingOff = TMoney::fromYuan(t.FieldAsDouble(10)).toString();
    if (const std::optional<memberservice::TOrderMember> m = memberservice::OrderMember(db, orderId)) {
        // The mobile number is shown by its last four digits only.
        o.member = QStringLiteral("%1（尾号%2）").arg(m->truename, m->mobile.right(4));
        // The balance is optional; left empty, it makes BuildCustomerTicket omit its row.
        if (m->balanceAfter)
            o.memberBalance = m->balanceAfter->toString();
    }
    return o;
}

QString BuildCustomerTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now,
                            const TPaidOrder *paid)
{
    TLayout l;
    // The size here overrides the one in the settings, and addprint scales the line height with
    // it: with a base size of 8, this row is 12 / 8 = 1.5 times as high.
    l.row({cell(s.shopname.trimmed(), {{"size", 12}, {"iscenter", 1}})});
    l.row({cell(s.title.trimmed(), {{"iscenter", 1}})});
    l.date(now);
    l.row({cell(tableLabel(s.zwhmc, bh))});
    // Three cells, so the printer settings need at least three columns for this ticket. The dish
    // rows below use the same columns, where addprint right-aligns the numeric quantities and
    // amounts.
    l.row({cell(QStringLiteral("菜品名称")), cell(QStringLiteral("数量")), cell(QStringLiteral("小计"))});
    l.separator();
    TMoney total;
    for (const TTicketLine &line : lines) {
        const char *del = isdelOf(line);
        const TMoney amount = line.price;
        l.row({cell(line.title, {}, del), cell(line.quantity, {}, del), cell(amount.toString(), {}, del)});
        // The notes carry the dish's own isdel, so a returned dish and its notes are struck out
        // together.
        if (!line.notes.isEmpty())
            l.row({cell(QStringLiteral("  ") + line.notes, {}, del)});
        // A line that is not billable is still printed but adds nothing: 20.00 billable and 15.00
        // not billable give a total of 20.00.
        if (isBillable(line.stat))
            total += amount;
    }
    l.separator();
    l.row({cell(QStringLiteral("合计：￥") + total.toString())});
    // A null paid means a bill without payment details, which ends at the total.
    if (paid) {
        // A receipt of a settled order says how it was paid.
        if (paid->discounted()) {
            // What came off the bill, and what was paid.
            const QString zero = QStringLiteral("0.00");
            // Each reduction is compared as text with "0.00" and skipped when nothing came off. A
            // 100.00 bill at 90 percent with 2.00 rounded off prints 折扣(90%)：-￥10.00, then
            // 抹零：-￥2.00, then 应付：￥88.00, with no 减免 row.
            if (paid->percentOff != zero)
                l.row({cell(QStringLiteral("折扣(%1%)：-￥%2").arg(paid->percent).arg(paid->percentOff))});
            if (paid->amountOff != zero)
                l.row({cell(QStringLiteral("减免：-￥") + paid->amountOff)});
            if (paid->roundingOff != zero)
                l.row({cell(QStringLiteral("抹零：-￥") + paid->roundingOff)});
            l.row({cell(QStringLiteral("应付：￥") + paid->due)});
        }
        l.row({cell(QStringLiteral("订单号：") + paid->ordid)});
        l.row({cell(QStringLiteral("支付方式：") + payTypeName(paid->paytype))});
        l.row({cell(QStringLiteral("实收：￥") + paid->shishou)});
        l.row({cell(QStringLiteral("找零：￥") + paid->zhaoling)});
        l.row({cell(QStringLiteral("人数：") + paid->nums)});
        if (!paid->member.isEmpty())
            l.row({cell(QStringLiteral("会员：") + paid->member)});
        if (!paid->memberBalance.isEmpty())
            l.row({cell(QStringLiteral("会员余额：￥") + paid->memberBalance)});
    }
    l.separator();
    // The iskg flag matters when a long address wraps: addprint starts its second and later lines
    // two spaces in from the left.
    if (s.xpisaddress)
        l.row({cell(QStringLiteral("地址：") + s.address.trimmed(), {{"iskg", 1}})});
    if (s.xpistel)
        l.row({cell(QStringLiteral("电话：") + s.tel.trimmed())});
    return l.text();
}

// Carries no prices or total, so it needs only two columns. Returned dishes stay on it, struck
// out, so the kitchen can see what was taken back.
QString BuildKitchenTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now)
{
    TLayout l;
    l.date(now);
    l.row({cell(tableLabel(s.zwhmc, bh))});
    l.row({cell(QStringLiteral("菜品名称和做法")), cell(QStringLiteral("数量"))});
    l.separator();
    for (const TTicketLine &line : lines) {
        const char *del = isdelOf(line);
        l.row({cell(line.title, {}, del), cell(line.quantity, {}, del)});
        if (!line.notes.isEmpty())
            l.row({cell(QStringLiteral("  ") + line.notes, {}, del)}); // how to make it, under the dish
    }
    return l.text();
}

QString BuildSummaryTicket(const TTicketSettings &s, const QString &heading, const QList<TSummaryRow> &rows, const QDateTime &now)
{
    TLayout l;
    l.row({cell(s.shopname.trimmed(), {{"size", 12}, {"iscenter", 1}})});
    l.row({cell(heading, {{"iscenter", 1}})});
    l.date(now);
    l.separator();
    for (const TSummaryRow &r : rows) {
        // The separator name is tested first, so a figure or amount in such a row is ignored.
        // After that the filled fields decide the cell count: an amount gives three cells even
        // when the figure is empty, which keeps the amount in the third column.
        if (r.name == QStringLiteral("---"))
            l.separator();
        else if (!r.amount.isEmpty())
            l.row({cell(r.name), cell(r.figure), cell(r.amount)});
        else if (!r.figure.isEmpty())
            l.row({cell(r.name), cell(r.figure)});
        else
            l.row({cell(r.name)});
    }
    return l.text();
}

// Uses the shop's real texts around fixed sample dishes, so a layout can be tried without any
// order or database.
QString BuildCustomerTestTicket(const TTicketSettings &s, const QDateTime &now)
{
    TLayout l;
    l.row({cell(s.shopname, {{"size", 13}, {"iscenter", 1}})});
    // Switched off, the title row is left out entirely; with only the centring off, it starts at
    // the first column.
    if (s.xptitle)
        l.row({cell(s.title, {{"iscenter", s.xpiscenter ? 1 : 0}})});
    l.date(now);
    l.row({cell(QStringLiteral("桌号：大厅01"))});
    l.separator();
    l.row({cell(QStringLiteral("菜品名称")), cell(QStringLiteral("数量")), cell(QStringLiteral("小计"))});
    // These are plain char literals, so each one passes through QString::fromUtf8 below to keep
    // the Chinese names readable.
    const char *sample[][3] = {{"鱼香茄子", "1", "39.01"}, {"腌笃鲜", "2", "76.40"}, {"红烧肉", "3", "111.15"}, {"砂锅鱼头", "4", "144.12"}};
    for (const auto &line : sample)
        l.row({cell(QString::fromUtf8(line[0])), cell(QString::fromUtf8(line[1])), cell(QString::fromUtf8(line[2]))});
    l.separator();
    l.row({cell(QStringLiteral("合计：￥370.32"))});
    l.row({cell(QStringLiteral("优惠：￥70.32"))});
    l.row({cell(QStringLiteral("实付：￥300.00"))});
    l.separator();
    l.row({cell(QStringLiteral("地址：") + s.address, {{"iskg", 1}})});
    l.row({cell(QStringLiteral("电话：") + s.tel)});
    return l.text();
}

// Takes no settings; only the date varies. The one- and two-digit quantities show how addprint
// right-aligns that column.
QString BuildKitchenTestTicket(const QDateTime &now)
{
    TLayout l;
    l.date(now);
    l.row({cell(QStringLiteral("桌号：大厅01"))});
    l.row({cell(QStringLiteral("菜品名称和做法")), cell(QStringLiteral("数量"))});
    const char *sample[][2] = {{"鱼香茄子", "1"}, {"腌笃鲜", "12"}, {"红烧肉", "33"}, {"砂锅鱼头", "20"}};
    for (const auto &line : sample)
        l.row({cell(QString::fromUtf8(line[0])), cell(QString::fromUtf8(line[1]))});
    return l.text();
}
