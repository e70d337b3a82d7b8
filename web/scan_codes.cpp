/*
 * Makes and checks two kinds of secret, a signed token per table and one kitchen key, on top of
 * rows of qor_web_key that are found by name. A table's token is not stored: TableToken and both
 * TableTokenValid overloads compute it in SignTable from the signing key, the table's id and its
 * current scangen, so a new scangen retires the token before it. The kitchen key works the other
 * way round: NewKitchenKey stores a hash and returns the plain text, and KitchenKeyValid hashes
 * what it is given before comparing.
 */
#include "web/scan_codes.h"

#include "data/database.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace scancodes
{

namespace
{

const QString kSigningKey = QStringLiteral("sign");
const QString kKitchenKey = QStringLiteral("kitchen");

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    QRandomGenerator::system()->generate(out.begin(), out.end());
    return out;
}

// The lowest id wins when a name has several rows, so tills reading the same rows settle on the
// same one. No row gives an empty string, which the callers take as no key.
QString stored(TDatabase &db, const QString &name)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT value FROM qor_web_key WHERE name = ? ORDER BY id LIMIT 1"), {name});
    return t.RowCount() > 0 ? t.FieldAsString(0) : QString();
}

} // namespace

// The shop's signing key, made by whichever till needs it first (the first row written counts,
// so two tills starting together agree on it).
QByteArray SigningKey(TDatabase &db)
{
    QString hex = stored(db, kSigningKey);
    if (hex.isEmpty()) {
        TUnitOfWork unit(db);
        db.ExecSQL(
            QStringLiteral(
                "INSERT INTO qor_web_key (name, value) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM qor_web_key WHERE name = ?)"),
            {kSigningKey, QString::fromLatin1(randomBytes(32).toHex()), kSigningKey});
        unit.commit();
        // Read back instead of using the bytes just generated: if another till's row was there
        // first, the INSERT added nothing and that row holds the key.
        hex = stored(db, kSigningKey);
    }
    return QByteArray::fromHex(hex.toLatin1());
}

namespace
{

QString hashOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length, with no early exit at the first one.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString SignTable(const QByteArray &key, int deskId, int generation)
{
    const QByteArray message =
        QByteArrayLiteral("qorpos-table:") + QByteArray::number(deskId) + ':' + QByteArray::number(generation);
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    // 12 of the 32 MAC bytes become 16 characters that can stand in a link unescaped.
    return QString::fromLatin1(mac.left(12).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TableToken(TDatabase &db, int deskId)
{
    TQueryResult t =
        db.GetTable(QStringLiteral("SELECT coalesce(scangen, 0) FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(deskId)});
    if (t.RowCount() == 0)
        return QString();
    return SignTable(SigningKey(db), deskId, static_cast<int>(t.FieldAsInteger(0)));
}

bool TableTokenValid(TDatabase &db, int deskId, const QString &token, int *generation)
{
    // Tested here as well so that a malformed request neither reads the signing key nor causes one
    // to be made.
    if (deskId <= 0 || token.isEmpty() || token.size() > 64)
        return false;
    return TableTokenValid(db, SigningKey(db), deskId, token, generation);
}

bool TableTokenValid(TDatabase &db, const QByteArray &key, int deskId, const QString &token, int *generation)
{
    if (deskId <= 0 || token.isEmpty() || token.size() > 64)
        return false;
    TQueryResult t =
        db.GetTable(QStringLiteral("SELECT coalesce(scangen, 0) FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(deskId)});
    if (t.RowCount() == 0)
        return false;
    const int gen = static_cast<int>(t.FieldAsInteger(0));
    if (!sameSecret(SignTable(key, deskId, gen).toLatin1(), token.toLatin1()))
        return false;
    if (generation)
        *generation = gen;
    return true;
}

QString NewKitchenKey(TDatabase &db)
{
    const QString key =
        QString::fromLatin1(randomBytes(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    TUnitOfWork unit(db);
    // The old row has to go: stored() takes the lowest id, so a row left behind would hide the new
    // one.
    db.ExecSQL(QStringLiteral("DELETE FROM qor_web_key WHERE name = ?"), {kKitchenKey});
    db.ExecSQL(QStringLiteral("INSERT INTO qor_web_key (name, value) VALUES (?, ?)"), {kKitchenKey, hashOf(key)});
    unit.commit();
    return key;
}

bool HasKitchenKey(TDatabase &db)
{
    return !stored(db, kKitchenKey).isEmpty();
}

bool KitchenKeyValid(TDatabase &db, const QString &key)
{
    if (key.isEmpty() || key.size() > 100)
        return false;
    const QString hash = stored(db, kKitchenKey);
    return !hash.isEmpty() && sameSecret(hash.toLatin1(), hashOf(key).toLatin1());
}

} // namespace scancodes
