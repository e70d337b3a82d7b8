/*
 * Keeps staff accounts in qor_admin, remembers in one process-wide slot who is signed in, and
 * answers whether that person may do an action. SignIn checks a name and password but only returns
 * the account; signIn is what fills the slot. Permission questions go through CurrentPermissions,
 * which takes just the id from the slot and reads role and active flag afresh from the database;
 * refusal then turns the result into an empty string or a message. SaveStaff passes the same check
 * unless the table is still empty.
 */
#include "staffservice.h"

#include "paths.h"
#include "setorloadini.h"
#include "sqlite.h"

#include <sodium.h>

namespace {

std::optional<TStaff> &current()
{
    static std::optional<TStaff> s;
    return s;
}

// Reads the row by position, so the order of kColumns must match the indexes 0 to 4 here. A tid
// outside the known roles becomes Waiter, the role with the fewest rights.
TStaff staffOf(TSQLiteTable &t)
{
    TStaff s;
    s.id = static_cast<int>(t.FieldAsInteger(0));
    s.username = t.FieldAsString(1);
    s.truename = t.FieldAsString(2);
    s.role = roleOf(static_cast<int>(t.FieldAsInteger(3))).value_or(TRole::Waiter);
    s.active = t.FieldAsInteger(4) != 0;
    return s;
}

// SignIn appends its own columns after these five and reads them as 5, 6 and 7; a column added
// here shifts those indexes too.
const QString kColumns = QStringLiteral("id, username, truename, CAST(tid AS INTEGER), CAST(isjob AS INTEGER)");

const QString kNotAllowed = QStringLiteral("当前账号（%1）无权%2");

QString actionName(TAction a)
{
    switch (a) {
    case TAction::OpenTable: return QStringLiteral("开台");
    case TAction::Order: return QStringLiteral("点餐");
    case TAction::MarkServed: return QStringLiteral("出菜");
    case TAction::MoveTable: return QStringLiteral("换台或并台");
    case TAction::ReturnLine: return QStringLiteral("退菜");
    case TAction::ClearTable: return QStringLiteral("清台");
    case TAction::SplitLine: return QStringLiteral("拆单");
    case TAction::Settle: return QStringLiteral("结算");
    case TAction::Discount: return QStringLiteral("打折或减免");
    case TAction::Reopen: return QStringLiteral("反结账");
    case TAction::History: return QStringLiteral("查看订单");
    case TAction::Report: return QStringLiteral("查看报表或交班");
    case TAction::Members: return QStringLiteral("管理会员");
    case TAction::BackOffice: return QStringLiteral("进入后台管理");
    case TAction::Staff: return QStringLiteral("管理账号");
    }
    return QString();
}

// sodium_init returns 1 when already initialised and a negative value on failure, so anything from
// 0 up counts as ready. The static keeps the first answer for the life of the process.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString roleName(TRole role)
{
    switch (role) {
    case TRole::Owner: return QStringLiteral("店长");
    case TRole::Cashier: return QStringLiteral("收银");
    case TRole::Waiter: return QStringLiteral("服务员");
    }
    return QString();
}

// The range check must come before the cast and must match TRole's values: 2 gives Cashier, while
// 0 or 4 gives nullopt.
std::optional<TRole> roleOf(int tid)
{
    if (tid >= 1 && tid <= 3)
        return static_cast<TRole>(tid);
    return std::nullopt;
}

// The cashier's rights are a list of exclusions and the waiter's a list of permissions. A new
// TAction is therefore open to cashiers and closed to waiters until it is named here.
bool roleAllows(TRole role, TAction action)
{
    switch (role) {
    case TRole::Owner: return true;
    case TRole::Cashier: return action != TAction::BackOffice && action != TAction::Staff;
    case TRole::Waiter:
        return action == TAction::OpenTable || action == TAction::Order || action == TAction::MarkServed || action == TAction::MoveTable;
    }
    return false;
}

namespace people {

const std::optional<TStaff> &signedIn()
{
    return current();
}

void signIn(const TStaff &staff)
{
    current() = staff;
}

void signOut()
{
    current().reset();
}

// Disabled accounts count as well, so disabling people does not bring back the mode where
// everything is allowed.
bool staffInUse(TSQLiteDatabase &db)
{
    return db.GetTable(QStringLiteral("SELECT EXISTS (SELECT 1 FROM qor_admin)")).FieldAsInteger(0) != 0;
}

TPermissions CurrentPermissions(TSQLiteDatabase &db)
{
    TPermissions p;
    if (!staffInUse(db))
        return p; // no accounts: everything, as before
    // From here on everything is refused unless FRole gets set; the early returns leave it empty
    // and explain themselves in FRefusal.
    p.FOpen = false;
    if (!current()) {
        p.FRefusal = QStringLiteral("请先登录");
        return p;
    }
    // The account as it stands now: a role changed or an account disabled takes effect at once.
    TSQLiteTable t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_admin WHERE id = ?"), {qint64(current()->id)});
    if (t.RowCount() == 0 || t.FieldAsInteger(4) == 0) {
        p.FRefusal = QStringLiteral("当前账号已停用，请重新登录");
        return p;
    }
    p.FRole = staffOf(t).role;
    return p;
}

// The order matters: FOpen wins without a role, then a missing role yields the stored reason, and
// only after that is the role dereferenced.
QString TPermissions::refusal(TAction action) const
{
    if (FOpen)
        return QString();
    if (!FRole)
        return FRefusal;
    return roleAllows(*FRole, action) ? QString() : kNotAllowed.arg(roleName(*FRole), actionName(action));
}

QString Authorize(TSQLiteDatabase &db, TAction action)
{
    return CurrentPermissions(db).refusal(action);
}

// With a member at 88 and a limit of 90, paying 88 with nothing off needs only Settle. Paying 85
// needs Discount, and a cashier is refused because 85 is below both numbers. Paying 88 with an
// amount off also needs Discount, but then only the amount is held against the limit.
QString AuthorizeDiscount(TSQLiteDatabase &db, int percent, TMoney amountOff, int memberPercent)
{
    const TPermissions p = CurrentPermissions(db);
    if (percent >= memberPercent && amountOff.cents() == 0)
        return p.refusal(TAction::Settle); // no discount beyond the member's own
    const QString error = p.refusal(TAction::Discount);
    // An owner, or anyone while no accounts exist, leaves here with an empty string; the limit
    // below binds cashiers only.
    if (!error.isEmpty() || p.role() != TRole::Cashier)
        return error;
    const TDiscountLimit limit = discountLimit();
    if (percent < memberPercent && percent < limit.minPercent)
        return QStringLiteral("收银员最低只能打%1%（店长设置），请店长结算").arg(limit.minPercent);
    if (amountOff > limit.maxAmountOff)
        return QStringLiteral("收银员最多只能减免%1（店长设置），请店长结算").arg(limit.maxAmountOff.display());
    return QString();
}

// Each setting is read on its own and replaces its default only when it parses and is in range. A
// percentage of 95 is taken, while 120 or text keeps 90; a negative amount keeps the default
// amount.
TDiscountLimit discountLimit()
{
    TDiscountLimit l;
    const TIniFile ini(inipath);
    if (const std::optional<QString> v = ini.value(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"))) {
        bool ok = false;
        const int p = v->trimmed().toInt(&ok);
        if (ok && p >= 0 && p <= 100)
            l.minPercent = p;
    }
    if (const std::optional<QString> v = ini.value(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian")))
        if (const std::optional<TMoney> m = TMoney::parse(*v); m && *m >= TMoney())
            l.maxAmountOff = *m;
    return l;
}

bool saveDiscountLimit(const TDiscountLimit &limit)
{
    TIniFile ini(inipath);
    // The amount is written only after the percentage write has succeeded, so true means both did.
    return ini.write(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"), QString::number(limit.minPercent))
        && ini.write(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian"), limit.maxAmountOff.toString());
}

QList<TStaff> ListStaff(TSQLiteDatabase &db)
{
    TSQLiteTable t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_admin ORDER BY id"));
    QList<TStaff> out;
    for (; !t.Eof(); t.Next())
        out << staffOf(t);
    return out;
}

TStaff SaveStaff(TSQLiteDatabase &db, TStaff staff, const QString &password, const QDateTime &now)
{
    staff.username = staff.username.trimmed();
    staff.truename = staff.truename.trimmed();
    if (staff.username.isEmpty())
        throw EStaffError(QStringLiteral("请填写登录账号"));
    if (staff.truename.isEmpty())
        staff.truename = staff.username;
    // An empty password passes this test because on an existing account it means the password
    // stays as it is.
    if (!password.isEmpty() && password.size() < 6)
        throw EStaffError(QStringLiteral("密码至少6位"));
    if (staff.id == 0 && password.isEmpty())
        throw EStaffError(QStringLiteral("新账号必须设置密码"));
    // The permission check, the write and the owner count share one transaction, and commit is
    // reached only when all of them pass.
    TSQLiteTransaction unit(db);
    // Only an owner manages accounts once there are any; the first account opens the door.
    if (staffInUse(db)) {
        const QString error = Authorize(db, TAction::Staff);
        if (!error.isEmpty())
            throw EStaffError(error);
    } else {
        staff.role = TRole::Owner; // the first account is the owner's
        staff.active = true;
    }
    // Names are compared without regard to case, as SignIn looks them up, so one typed name cannot
    // match two accounts. The id test lets an account keep its own name.
    if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_admin WHERE lower(username) = lower(?) AND id <> ?"), {staff.username, qint64(staff.id)})
            .FieldAsInteger(0)
        > 0)
        throw EStaffError(QStringLiteral("登录账号已存在"));
    const QString hash = password.isEmpty() ? QString() : hashPassword(password);
    if (staff.id == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO qor_admin (username, rndstr, encmd5, truename, tid, isjob, addtime, failcount, lockuntil) "
                                  "VALUES (?, '', ?, ?, ?, ?, ?, 0, 0)"),
                   {staff.username, hash, staff.truename, qint64(static_cast<int>(staff.role)), qint64(staff.active ? 1 : 0), now.toSecsSinceEpoch()});
        staff.id = static_cast<int>(db.GetLastInsertRowID());
    } else {
        db.ExecSQL(QStringLiteral("UPDATE qor_admin SET username = ?, truename = ?, tid = ?, isjob = ? WHERE id = ?"),
                   {staff.username, staff.truename, qint64(static_cast<int>(staff.role)), qint64(staff.active ? 1 : 0), qint64(staff.id)});
        // Changes must be read before another statement runs; anything but 1 means no row has this
        // id.
        if (db.Changes() != 1)
            throw EStaffError(QStringLiteral("账号不存在"));
        // A new password also clears the failure count and any lock, so the person can sign in at
        // once.
        if (!hash.isEmpty())
            db.ExecSQL(QStringLiteral("UPDATE qor_admin SET encmd5 = ?, rndstr = '', failcount = 0, lockuntil = 0 WHERE id = ?"), {hash, qint64(staff.id)});
    }
    // Counted after the write, so demoting, disabling and adding are all judged by the resulting
    // table. Throwing here skips the commit.
    if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_admin WHERE CAST(tid AS INTEGER) = 1 AND CAST(isjob AS INTEGER) = 1")).FieldAsInteger(0) == 0)
        throw EStaffError(QStringLiteral("至少要保留一个在职的店长账号"));
    unit.commit();
    return staff;
}

// The checks run in a fixed order: lock, disabled, kind of stored password, then the password
// itself. Only a wrong password counts as a failure, and an unknown name gets the same message as
// a first wrong password.
TStaff SignIn(TSQLiteDatabase &db, const QString &username, const QString &password, const QDateTime &now)
{
    const QString refused = QStringLiteral("账号或密码错误");
    TSQLiteTable t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(", encmd5, coalesce(failcount, 0), coalesce(lockuntil, 0) "
                                                                                       "FROM qor_admin WHERE lower(username) = lower(?)"),
                                 {username.trimmed()});
    if (t.RowCount() == 0)
        throw EStaffError(refused);
    const TStaff staff = staffOf(t);
    const qint64 seconds = now.toSecsSinceEpoch();
    const qint64 lockedUntil = t.FieldAsInteger(7);
    // A lock refuses even the right password. Locked at second 1000, the account stores 1060; at
    // 1010 the message says 50 seconds, and at 1060 sign-in is open again.
    if (lockedUntil > seconds)
        throw EStaffError(QStringLiteral("密码错误次数过多，账号已锁定，请%1秒后再试").arg(lockedUntil - seconds));
    if (!staff.active)
        throw EStaffError(QStringLiteral("该账号已停用"));
    const QString stored = t.FieldAsString(5);
    if (!stored.startsWith(QStringLiteral("$argon2")))
        throw EStaffError(QStringLiteral("该账号的密码需由店长重新设置"));
    if (!checkPassword(stored, password)) {
        // Each failure counts; the fifth in a row locks the account for a minute.
        const qint64 failures = t.FieldAsInteger(6) + 1;
        // Locking resets the count to 0, so after the wait there are five new tries rather than a
        // lock on the next mistake.
        if (failures >= kMaxFailures)
            db.ExecSQL(QStringLiteral("UPDATE qor_admin SET failcount = 0, lockuntil = ? WHERE id = ?"), {seconds + kLockSeconds, qint64(staff.id)});
        else
            db.ExecSQL(QStringLiteral("UPDATE qor_admin SET failcount = ? WHERE id = ?"), {failures, qint64(staff.id)});
        throw EStaffError(failures >= kMaxFailures ? QStringLiteral("密码错误次数过多，账号已锁定1分钟") : refused);
    }
    db.ExecSQL(QStringLiteral("UPDATE qor_admin SET failcount = 0, lockuntil = 0 WHERE id = ?"), {qint64(staff.id)});
    return staff;
}

// The resulting text carries its own random salt and cost settings, so nothing else needs storing,
// and hashing the same password twice gives different strings.
QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        throw EStaffError(QStringLiteral("密码库无法初始化"));
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EStaffError(QStringLiteral("内存不足，无法设置密码"));
    return QString::fromLatin1(out);
}

// The cost settings come from the stored string, so changing those in hashPassword leaves existing
// passwords usable. A library that cannot start counts as a mismatch.
bool checkPassword(const QString &stored, const QString &password)
{
    if (!sodiumReady())
        return false;
    const QByteArray s = stored.toLatin1();
    const QByteArray p = password.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

} // namespace people
