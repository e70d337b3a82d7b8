/*
 * Turns a line's notes into a price, a display text and a cart key, and keeps notes in two tables:
 * presets in qor_note, and each order line's own titles and prices in qor_line_note. Because lines
 * hold copies, editing a preset leaves existing lines as they were. Preset writes check
 * permission, run in their own unit of work and announce the catalogue change before committing.
 * Line writes open no unit of work and rely on the caller's.
 */
#include "table/line_notes.h"

#include "data/announce.h"
#include "data/database.h"
#include "people/staff_service.h"

#include <QJsonArray>
#include <QJsonDocument>

TMoney notesPrice(const TLineNotes &notes)
{
    TMoney sum;
    for (const TLineNote &n : notes)
        sum += n.price;
    return sum;
}

QString notesText(const TLineNotes &notes)
{
    QStringList parts;
    for (const TLineNote &n : notes)
        parts << (n.price.cents() != 0 ? n.title + QLatin1Char('+') + n.price.display() : n.title);
    return parts.join(QStringLiteral("、"));
}

// Builds compact JSON pairs of title and whole cents: 加蛋 at 2 yuan becomes [["加蛋",200]]. JSON
// quoting keeps a title with commas or brackets from being mistaken for two notes. Order counts,
// so the same notes in another order give a different key.
QString notesKey(const TLineNotes &notes)
{
    if (notes.isEmpty())
        return QString();
    QJsonArray a;
    for (const TLineNote &n : notes)
        a.append(QJsonArray{n.title, static_cast<qint64>(n.price.cents())});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Reads back what notesKey wrote. Text that is not a JSON array gives an empty list, and entries
// that are not pairs or have no title are skipped. Titles are cut to kMaxNoteLength.
TLineNotes notesOfKey(const QString &key)
{
    TLineNotes out;
    if (key.isEmpty())
        return out;
    for (const QJsonValue &v : QJsonDocument::fromJson(key.toUtf8()).array()) {
        const QJsonArray n = v.toArray();
        if (n.size() == 2 && !n[0].toString().isEmpty())
            out << TLineNote{n[0].toString().left(kMaxNoteLength), TMoney::fromCents(n[1].toInteger())};
    }
    return out;
}

namespace linenotes {

namespace {
// A write refused or failed says so in the staff's words, as the one error of the notes.
template <typename F>
auto asNoteError(F &&work)
{
    // Only EDatabaseError is translated; an ELineNoteError thrown by the work itself passes
    // through unchanged.
    try {
        return work();
    } catch (const EDatabaseError &e) {
        throw ELineNoteError(e.message());
    }
}
} // namespace

// For category 5 the descending cid puts its own notes first and the shop-wide ones, cid 0, after
// them. Category 0 gives the shop-wide notes alone.
QList<TNotePreset> Presets(TDatabase &db, int categoryId)
{
    QList<TNotePreset> out;
    TQueryResult t = categoryId < 0
        ? db.GetTable(QStringLiteral("SELECT id, title, price, cid, sort FROM qor_note ORDER BY cid, sort, id"))
        : db.GetTable(QStringLiteral("SELECT id, title, price, cid, sort FROM qor_note WHERE cid = 0 OR cid = ? ORDER BY cid DESC, sort, id"),
                      {qint64(categoryId)});
    for (; !t.Eof(); t.Next())
        out << TNotePreset{static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1), t.FieldAsAmount(2), static_cast<int>(t.FieldAsInteger(3)),
                           static_cast<int>(t.FieldAsInteger(4))};
    return out;
}

// Length is measured after trimming, so surrounding spaces don't count. A price of 0 is accepted
// as a plain note.
QString NoteRefusal(const QString &title, TMoney price)
{
    if (title.trimmed().isEmpty())
        return QStringLiteral("请填写做法名称");
    if (title.trimmed().size() > kMaxNoteLength)
        return QStringLiteral("做法最多%1个字").arg(kMaxNoteLength);
    if (price.cents() < 0)
        return QStringLiteral("加价不能小于0");
    return QString();
}

TNotePreset SavePreset(TDatabase &db, TNotePreset preset)
{
    return asNoteError([&] {
        if (const QString refused = people::Authorize(db, TAction::BackOffice); !refused.isEmpty())
            throw ELineNoteError(refused);
        // Trimmed before the check, so the stored title is the one that was checked.
        preset.title = preset.title.trimmed();
        if (const QString refused = NoteRefusal(preset.title, preset.price); !refused.isEmpty())
            throw ELineNoteError(refused);
        TUnitOfWork unit(db);
        // An id of 0 or less means a new preset; the returned copy then carries the id of its row.
        if (preset.id > 0) {
            db.ExecSQL(QStringLiteral("UPDATE qor_note SET title = ?, price = ?, cid = ?, sort = ? WHERE id = ?"),
                       {preset.title, preset.price.toYuan(), qint64(preset.categoryId), qint64(preset.sort), qint64(preset.id)});
        } else {
            db.ExecSQL(QStringLiteral("INSERT INTO qor_note (title, price, cid, sort) VALUES (?, ?, ?, ?)"),
                       {preset.title, preset.price.toYuan(), qint64(preset.categoryId), qint64(preset.sort)});
            // Read straight after the insert, before another insert on this connection could
            // replace the value.
            preset.id = static_cast<int>(db.GetLastInsertRowID());
        }
        announce::Catalogue(db);
        unit.commit();
        return preset;
    });
}

void DeletePreset(TDatabase &db, int id)
{
    asNoteError([&] {
        if (const QString refused = people::Authorize(db, TAction::BackOffice); !refused.isEmpty())
            throw ELineNoteError(refused);
        TUnitOfWork unit(db);
        db.ExecSQL(QStringLiteral("DELETE FROM qor_note WHERE id = ?"), {qint64(id)}); // lines keep their own copies
        announce::Catalogue(db);
        unit.commit();
    });
}

// Lines without notes get no entry in the result. Rows come in id order because the order of notes
// matters to notesKey.
QHash<int, TLineNotes> OfLines(TDatabase &db, const QList<int> &lineIds)
{
    QHash<int, TLineNotes> out;
    if (lineIds.isEmpty())
        return out;
    for (TQueryResult t = db.GetTable(QStringLiteral("SELECT lineid, title, price FROM qor_line_note WHERE lineid IN (%1) ORDER BY id").arg(NumberList(lineIds)));
         !t.Eof(); t.Next())
        out[static_cast<int>(t.FieldAsInteger(0))] << TLineNote{t.FieldAsString(1), t.FieldAsAmount(2)};
    return out;
}

// Deletes first, then inserts, so an empty list simply clears the line. Outside a transaction, a
// failed insert would leave the old notes gone and the new ones incomplete. Database errors reach
// the caller untranslated.
void WriteLineNotes(TDatabase &db, int lineId, const TLineNotes &notes)
{
    db.ExecSQL(QStringLiteral("DELETE FROM qor_line_note WHERE lineid = ?"), {qint64(lineId)});
    for (const TLineNote &n : notes)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_line_note (lineid, title, price) VALUES (?, ?, ?)"), {qint64(lineId), n.title, n.price.toYuan()});
}

// Adds to whatever toLineId already has, since nothing is deleted first; the target should be a
// line without notes. Copying inside the database carries the stored prices over without
// converting them.
void CopyLineNotes(TDatabase &db, int fromLineId, int toLineId)
{
    db.ExecSQL(QStringLiteral("INSERT INTO qor_line_note (lineid, title, price) SELECT ?, title, price FROM qor_line_note WHERE lineid = ? ORDER BY id"),
               {qint64(toLineId), qint64(fromLineId)});
}

} // namespace linenotes
