#pragma once

#include <QByteArray>
#include <QString>

class TDatabase;

// The codes of the shop's web server. A table's scan-to-order code carries a token signed with the
// shop's key (kept in the database, never in a page) over the table and its code's generation;
// the generation moves on each time the table is freed (settled, cleared, its party moved), so a
// photo of last night's code orders nothing tonight. The kitchen key lets a kitchen screen in from
// an address the settings do not name; only its hash is kept.
namespace scancodes
{

// The table's token as its code carries it now (the key is made on first use).
QString TableToken(TDatabase &db, int deskId);
// The token's table exists and this is its current code. *generation, when given, is the code's.
bool TableTokenValid(TDatabase &db, int deskId, const QString &token, int *generation = nullptr);
// The token a table's code of this generation carries, under this key (what TableToken signs).
QString SignTable(const QByteArray &key, int deskId, int generation);
// The shop's signing key (made on first use); a server that checks many codes reads it once.
QByteArray SigningKey(TDatabase &db);
bool TableTokenValid(TDatabase &db, const QByteArray &key, int deskId, const QString &token, int *generation = nullptr);

// A new kitchen key: returned once to be shown to whoever sets up the kitchen screen, kept only as
// its hash; an earlier key stops working.
QString NewKitchenKey(TDatabase &db);
bool HasKitchenKey(TDatabase &db);
bool KitchenKeyValid(TDatabase &db, const QString &key);

// Two secrets compared in a time that does not tell how much of them matched.
bool sameSecret(const QByteArray &a, const QByteArray &b);

} // namespace scancodes
