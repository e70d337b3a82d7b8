#pragma once

#include "common/message_error.h"
#include "common/money.h"

#include <QHash>
#include <QList>
#include <QString>

class TDatabase;

// How a dish is to be made (做法/口味): a plain note (不要辣, 打包) or a modifier whose price is
// added to the line's unit price (加蛋 +2 元), discounted like its dish.
struct TLineNote {
    QString title;
    TMoney price; // 0: a plain note
    bool operator==(const TLineNote &other) const { return title == other.title && price == other.price; }
};
using TLineNotes = QList<TLineNote>;

constexpr int kMaxNoteLength = 40; // characters of one note

TMoney notesPrice(const TLineNotes &notes);
// As tickets and lists show them: "不要辣、加蛋+￥2.00".
QString notesText(const TLineNotes &notes);
// The notes as the cart tells its lines apart: one dish with other notes is another line.
QString notesKey(const TLineNotes &notes);
TLineNotes notesOfKey(const QString &key);

// A note offered to the waiters, kept in the back office: shop-wide (category 0) or one dish
// category's own.
struct TNotePreset {
    int id = 0;
    QString title;
    TMoney price;
    int categoryId = 0;
    int sort = 0;
};

class ELineNoteError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

namespace linenotes {
// Every preset (categoryId < 0), or those a dish of the category is offered: its own and the
// shop-wide ones.
QList<TNotePreset> Presets(TDatabase &db, int categoryId = -1);
// What a note's name and price refuse, in the words staff see; empty when accepted.
QString NoteRefusal(const QString &title, TMoney price);
// Refused or failed (the database's words too): ELineNoteError.
TNotePreset SavePreset(TDatabase &db, TNotePreset preset);
void DeletePreset(TDatabase &db, int id);

// The notes of confirmed or settled lines (qor_orders_detail ids).
QHash<int, TLineNotes> OfLines(TDatabase &db, const QList<int> &lineIds);
// Inside the caller's unit of work: the line's notes replaced, or copied to a new line.
void WriteLineNotes(TDatabase &db, int lineId, const TLineNotes &notes);
void CopyLineNotes(TDatabase &db, int fromLineId, int toLineId);
} // namespace linenotes
