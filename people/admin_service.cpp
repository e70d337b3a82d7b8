/*
 * Carries out the owner's operations on data and settings. Each function has
 * people::RequireAllowed check the matching TAction before it changes anything, then hands over to
 * the data or settings layer. DeleteSampleData does its own SQL instead: in one unit of work it
 * goes through the sample tables, then the sample dishes, and counts every outcome in a
 * TSampleCleanup, which summary() turns into a sentence. DeleteSampleData and Restore also
 * announce what may have changed.
 */
#include "people/admin_service.h"

#include "data/announce.h"

#include "people/staff_service.h"

#include "data/schema.h"
#include "common/paths.h"
#include "data/program_database.h"
#include "data/settings_file.h"
#include "data/database.h"

namespace admin {

namespace {
// Rows of a table marked as samples: id and title.
QList<QPair<qint64, QString>> samples(TDatabase &db, const QString &table)
{
    QList<QPair<qint64, QString>> out;
    // The table name goes in through arg() because a "?" can stand for a value but not for a name.
    // The rows are copied into a list first, so the caller can update and delete in the same table
    // while it walks through them.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT id, title FROM %1 WHERE istest = 1 ORDER BY id").arg(table));
    for (; !t.Eof(); t.Next())
        out << qMakePair(t.FieldAsInteger(0), t.FieldAsString(1));
    return out;
}

// Whether any of the statements (each with one "?" for the id) finds a row.
bool referenced(TDatabase &db, const QStringList &statements, qint64 id)
{
    // EXISTS inside CASE gives one row holding 1 or 0 whether or not anything matches, so field 0
    // can be read without testing Eof(). The first hit ends the search.
    for (const QString &sql : statements)
        if (db.GetTable(QStringLiteral("SELECT CASE WHEN EXISTS (") + sql + QStringLiteral(") THEN 1 ELSE 0 END"), {id}).FieldAsInteger(0) != 0)
            return true;
    return false;
}
} // namespace

QString TSampleCleanup::summary() const
{
    // The deleted counts are stated even when both are 0; the later parts appear only when they
    // have something to report. With 1 renamed table and 0 renamed dishes, the second part still
    // gives both numbers.
    QStringList parts{QStringLiteral("已删除体验桌位%1个、体验菜品%2个").arg(desksDeleted).arg(dishesDeleted)};
    if (desksKept + dishesKept > 0)
        parts << QStringLiteral("改过名称的%1个桌位、%2个菜品已作为您自己的数据保留").arg(desksKept).arg(dishesKept);
    if (desksHidden + dishesHidden > 0)
        parts << QStringLiteral("订单中用到的%1个桌位、%2个菜品已停用（订单记录保留）").arg(desksHidden).arg(dishesHidden);
    if (desksInUse > 0)
        parts << QStringLiteral("正在用餐的%1个桌位保留").arg(desksInUse);
    return parts.join(QStringLiteral("；"));
}

TSampleCleanup DeleteSampleData(TDatabase &db)
{
    TSampleCleanup out;
    TUnitOfWork unit(db);
    people::RequireAllowed(db, TAction::SampleData);
    const QStringList deskTitles = SampleDeskTitles(), dishTitles = SampleDishTitles();
    // A table an order, a line or a cart names; a table in use keeps its party.
    const QStringList deskUsed{QStringLiteral("SELECT 1 FROM qor_orders WHERE deskid = ?"), QStringLiteral("SELECT 1 FROM qor_orders_detail WHERE deskid = ?"),
                               QStringLiteral("SELECT 1 FROM qor_cart WHERE deskid = ?")};
    for (const auto &[id, title] : samples(db, QStringLiteral("qor_desk"))) {
        // The name is tested before the references, so a renamed sample that orders also refer to
        // counts as kept and is not hidden.
        if (!deskTitles.contains(title)) {
            db.ExecSQL(QStringLiteral("UPDATE qor_desk SET istest = 0 WHERE id = ?"), {id});
            ++out.desksKept;
        } else if (referenced(db, deskUsed, id)) {
            const bool occupied = db.GetTable(QStringLiteral("SELECT CAST(stat AS INTEGER) FROM qor_desk WHERE id = ?"), {id}).FieldAsInteger(0) != 0;
            // Both statements clear istest, so a later run does not pick this table up again. Only
            // a table with stat 0 is also marked deleted.
            db.ExecSQL(occupied ? QStringLiteral("UPDATE qor_desk SET istest = 0 WHERE id = ?") : QStringLiteral("UPDATE qor_desk SET istest = 0, deleted = 1 WHERE id = ?"),
                       {id});
            ++(occupied ? out.desksInUse : out.desksHidden);
        } else {
            db.ExecSQL(QStringLiteral("DELETE FROM qor_desk WHERE id = ?"), {id});
            ++out.desksDeleted;
        }
    }
    const QStringList dishUsed{QStringLiteral("SELECT 1 FROM qor_orders_detail WHERE caipinid = ?"), QStringLiteral("SELECT 1 FROM qor_cart WHERE caipinid = ?")};
    for (const auto &[id, title] : samples(db, QStringLiteral("qor_caipin"))) {
        if (!dishTitles.contains(title)) {
            db.ExecSQL(QStringLiteral("UPDATE qor_caipin SET istest = 0 WHERE id = ?"), {id});
            ++out.dishesKept;
        } else if (referenced(db, dishUsed, id)) {
            db.ExecSQL(QStringLiteral("UPDATE qor_caipin SET istest = 0, deleted = 1 WHERE id = ?"), {id});
            ++out.dishesHidden;
        } else {
            // The rows pointing at the dish through rootid go before the dish, so none is left
            // without its parent. A hidden dish keeps its rows.
            db.ExecSQL(QStringLiteral("DELETE FROM qor_caipin_sku WHERE rootid = ?"), {id});
            db.ExecSQL(QStringLiteral("DELETE FROM qor_caipin WHERE id = ?"), {id});
            ++out.dishesDeleted;
        }
    }
    announce::Catalogue(db);
    announce::Desk(db, 0);
    unit.commit();
    return out;
}

void SaveSettings(TDatabase &db, const QString &section, const QList<QPair<QString, QString>> &values)
{
    people::RequireAllowed(db, TAction::Settings);
    TIniFile ini(inipath);
    for (const auto &[key, value] : values)
        if (!ini.write(section, key, value))
            throw EStaffError(QStringLiteral("保存失败: ") + inipath);
}

void SaveBackupSettings(TDatabase &db, const TBackupSettings &settings)
{
    people::RequireAllowed(db, TAction::Settings);
    // The false return becomes the same exception type as a refused permission, so a caller can
    // handle both in one place.
    if (!backup::saveSettings(settings))
        throw EStaffError(QStringLiteral("无法写入配置文件"));
}

QString BackUpNow(TDatabase &db, const QString &folder, const QDateTime &now, int keep)
{
    people::RequireAllowed(db, TAction::Backup);
    return backup::BackUp(db, folder, now, keep);
}

QString Restore(TDatabase &db, const QString &file, const QString &folder, const QDateTime &now)
{
    // Checked first, against the accounts in the database as it stands before the backup file is
    // brought in.
    people::RequireAllowed(db, TAction::Restore);
    const QString kept = backup::Restore(db, file, folder, now);
    announce::Desk(db, 0); // everything may have changed
    announce::Catalogue(db);
    announce::Orders(db);
    return kept;
}

QList<TMigratedTable> MigrateToServer(TDatabase &from, TPostgresClient &to, const std::function<void(const QString &table, qint64 rows)> &progress)
{
    people::RequireAllowed(from, TAction::Migrate);
    return migrate::ToServer(from, to, progress);
}

void UseServerFromNextStart(TDatabase &db, const QString &connection)
{
    // Shares the Migrate permission with MigrateToServer. Here db serves only this check; the
    // connection in use is not switched.
    people::RequireAllowed(db, TAction::Migrate);
    if (!SaveProgramDatabaseServer(connection))
        throw EStaffError(QStringLiteral("设置无法写入 config.ini，请检查文件权限"));
}

} // namespace admin
