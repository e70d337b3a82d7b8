/*
 * Decides who may use the program and what each person may do, from the staff accounts in
 * qor_admin and the two cashier limits in the ini file. SignIn checks a password and returns the
 * account; signIn then puts that account in a slot kept per thread, and a TActingDevice fills the
 * same slot for a screen without an account. CurrentPermissions combines the slot with the
 * account's present row, and its answer is looked up in the one table kPermissions.
 * RequireAllowed, AuthorizeDiscount and the saving methods build on that result. Changes to
 * accounts run in a TUnitOfWork and are committed only after the last check has passed.
 */
#include "people/staff_service.h"

#include "common/paths.h"
#include "data/settings_file.h"
#include "data/database.h"

#include "common/sodium_library.h"

#include <sodium.h>

#include <algorithm>

namespace {

// Returns a reference to the calling thread's own slot, so signIn, signOut and TActingDevice write
// straight into it. A new thread starts with an empty slot: what the window thread signs in is not
// visible there.
std::optional<TStaff> &current()
{
    thread_local std::optional<TStaff> s;
    return s;
}

// Reads fields 0 to 4 by position, so it fits only queries that begin with kColumns. The device
// flag keeps its default, false.
TStaff staffOf(TQueryResult &t)
{
    TStaff s;
    s.id = static_cast<int>(t.FieldAsInteger(0));
    s.username = t.FieldAsString(1);
    s.truename = t.FieldAsString(2);
    // A tid outside 1 to 3 becomes Waiter, the role with the fewest rights in kPermissions, so an
    // odd value in the row does not grant more.
    s.role = roleOf(static_cast<int>(t.FieldAsInteger(3))).value_or(TRole::Waiter);
    s.active = t.FieldAsInteger(4) != 0;
    return s;
}

// The order is fixed: staffOf reads by position, CurrentPermissions takes isjob from field 4, and
// SignIn appends encmd5 as field 5. A column added in the middle shifts all of these. The casts
// give integers even where a value is stored as text.
const QString kColumns = QStringLiteral("id, username, truename, CAST(tid AS INTEGER), CAST(isjob AS INTEGER)");

// Takes the role's name, then the action's. A waiter who tries to settle reads 当前账号（服务员）无权结算.
const QString kNotAllowed = QStringLiteral("当前账号（%1）无权%2");

bool sodiumReady()
{
    return sodium() != nullptr;
}

} // namespace

QString roleName(TRole role)
{
    switch (role) {
    case TRole::Owner: return QStringLiteral("店长");
    case TRole::Cashier: return QStringLiteral("收银");
    case TRole::Waiter: return QStringLiteral("服务员");
    }
    // Reached only by a value that is none of the three enumerators.
    return QString();
}

std::optional<TRole> roleOf(int tid)
{
    // The range is checked before the cast, so the result is one of the named roles; 0 or 4 gives
    // nullopt.
    if (tid >= 1 && tid <= 3)
        return static_cast<TRole>(tid);
    return std::nullopt;
}

namespace {
// Who may do what: one row an action, read by the windows (what to offer) and by the services
// (what to allow). Without any account everything is allowed; an owner may do everything.
struct TPermissionRow {
    TAction action;
    // UTF-8 bytes, turned into a QString by actionName.
    const char *name; // "当前账号（收银）无权<name>"
    // There is no owner column, because roleAllows answers for an owner without reading these
    // flags.
    bool cashier, waiter;
};
// A new TAction needs a row here, or roleAllows refuses it to the owner as well. Keep one row per
// action: rowOf stops at the first match, while allActions would list a duplicate twice.
const TPermissionRow kPermissions[] = {
    {TAction::OpenTable, "开台", true, true},
    {TAction::Order, "点餐", true, true},
    {TAction::MarkServed, "出菜", true, true},
    {TAction::MoveTable, "换台或并台", true, true},
    {TAction::ReturnLine, "退菜", true, false},
    {TAction::ClearTable, "清台", true, false},
    {TAction::SplitLine, "拆单", true, false},
    {TAction::Settle, "结算", true, false},
    {TAction::Discount, "打折或减免", true, false},
    {TAction::Reopen, "反结账", true, false},
    {TAction::History, "查看订单", true, false},
    {TAction::Report, "查看报表或交班", true, false},
    {TAction::Members, "管理会员", true, false},
    {TAction::BackOffice, "进入后台管理", false, false},
    {TAction::Staff, "管理账号", false, false},
    {TAction::DeleteOrder, "删除订单", false, false},
    {TAction::SampleData, "删除体验数据", false, false},
    {TAction::Settings, "修改系统设置", false, false},
    {TAction::DiscountLimit, "设置收银折扣权限", false, false},
    {TAction::MemberDiscount, "设置低于收银权限的会员折扣", false, false},
    {TAction::Backup, "备份数据", false, false},
    {TAction::Restore, "恢复数据", false, false},
    {TAction::Migrate, "迁移数据库", false, false},
};

const TPermissionRow *rowOf(TAction action)
{
    for (const TPermissionRow &r : kPermissions)
        if (r.action == action)
            return &r;
    return nullptr;
}
} // namespace

bool roleAllows(TRole role, TAction action)
{
    // The row is looked up before the role is considered, which is why a missing row also stops an
    // owner.
    const TPermissionRow *r = rowOf(action);
    if (!r)
        return false; // an action without a row is allowed to nobody
    switch (role) {
    case TRole::Owner: return true;
    case TRole::Cashier: return r->cashier;
    case TRole::Waiter: return r->waiter;
    }
    return false;
}

QString actionName(TAction action)
{
    const TPermissionRow *r = rowOf(action);
    return r ? QString::fromUtf8(r->name) : QString();
}

QList<TAction> allActions()
{
    QList<TAction> out;
    for (const TPermissionRow &r : kPermissions)
        out << r.action;
    return out;
}

namespace people {

// The reference follows later changes of this thread's slot, so copy the value if it must outlast
// a signOut. It holds the account as it was at sign-in; for present rights ask CurrentPermissions.
const std::optional<TStaff> &signedIn()
{
    return current();
}

// Checks nothing itself and replaces whoever was in the slot. SignIn does not call it: the caller
// passes on the account that SignIn returned.
void signIn(const TStaff &staff)
{
    current() = staff;
}

void signOut()
{
    current().reset();
}

// FBefore copies the slot in the initializer list, before the body overwrites it; the destructor
// depends on that order.
TActingDevice::TActingDevice(const QString &name, TRole role) : FBefore(current())
{
    TStaff device;
    device.truename = name;
    device.role = role;
    // Tells CurrentPermissions to take the role from the slot, since a device has no row in
    // qor_admin to read.
    device.device = true;
    current() = device;
}

// Puts back what this thread had before, even if that was nobody. The object must therefore end on
// the thread that made it, and nested ones in reverse order.
TActingDevice::~TActingDevice()
{
    current() = FBefore;
}

// Disabled accounts count too: disabling people does not bring back the open mode without
// accounts.
bool staffInUse(TDatabase &db)
{
    return db.GetTable(QStringLiteral("SELECT EXISTS (SELECT 1 FROM qor_admin)")).FieldAsInteger(0) != 0;
}

TPermissions CurrentPermissions(TDatabase &db)
{
    TPermissions p;
    if (!staffInUse(db))
        return p; // no accounts: everything, as before
    // From here on, a return without FRole means refused, so each such path sets FRefusal first.
    // An empty FRefusal would read as allowed.
    p.FOpen = false;
    if (!current()) {
        p.FRefusal = QStringLiteral("请先登录");
        return p;
    }
    // Must come before the query: a device keeps id 0 and is not looked up as an account.
    if (current()->device) {
        p.FRole = current()->role;
        return p;
    }
    // The account as it stands now: a role changed or an account disabled takes effect at once.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_admin WHERE id = ?"), {qint64(current()->id)});
    if (t.RowCount() == 0 || t.FieldAsInteger(4) == 0) {
        p.FRefusal = QStringLiteral("当前账号已停用，请重新登录");
        return p;
    }
    // The role comes from the row just read, not from the copy made at sign-in.
    p.FRole = staffOf(t).role;
    return p;
}

// Three cases in order: no accounts allows everything, no role gives the one stored reason for any
// action, and otherwise the table decides for the role.
QString TPermissions::refusal(TAction action) const
{
    if (FOpen)
        return QString();
    if (!FRole)
        return FRefusal;
    return roleAllows(*FRole, action) ? QString() : kNotAllowed.arg(roleName(*FRole), actionName(action));
}

QString Authorize(TDatabase &db, TAction action)
{
    return CurrentPermissions(db).refusal(action);
}

void RequireAllowed(TDatabase &db, TAction action)
{
    if (const QString refused = Authorize(db, action); !refused.isEmpty())
        throw EStaffError(refused);
}

// With the default limit of 90, a cashier's typed 85 is refused. The same 85 as the member's own
// percentage passes if memberOwnerSet is true and is refused if not. An owner passes in each case.
QString AuthorizeDiscount(TDatabase &db, int percent, TMoney amountOff, int memberPercent, bool memberOwnerSet)
{
    const TPermissions p = CurrentPermissions(db);
    // An amount off counts as a discount even when percent is 100, so it does not slip through the
    // next test as a plain settlement.
    const bool off = amountOff.cents() != 0;
    if (percent >= 100 && !off)
        return p.refusal(TAction::Settle); // no discount at all
    // The bill's one percentage is the member's own when it is the member's (never stacked).
    const bool membersOwn = memberPercent < 100 && percent == memberPercent;
    // The member's own percentage alone needs only the right to settle; with an amount off on top,
    // the right to discount is needed.
    const QString error = p.refusal(membersOwn && !off ? TAction::Settle : TAction::Discount);
    // The limits below bind cashiers only. An owner, or anyone while no accounts exist (role() is
    // then empty), leaves here with an empty error.
    if (!error.isEmpty() || p.role() != TRole::Cashier)
        return error;
    const TDiscountLimit limit = discountLimit();
    // Exactly the limit is still allowed: with 90, 90 passes and 89 goes on to the two tests
    // inside.
    if (percent < limit.minPercent) {
        if (!membersOwn)
            return QStringLiteral("收银员最低只能打%1%（店长设置），请店长结算").arg(limit.minPercent);
        if (!memberOwnerSet)
            return QStringLiteral("会员折扣%1%低于收银员最低折扣%2%，且不是店长设置的，请店长确认会员折扣或结算").arg(percent).arg(limit.minPercent);
    }
    // Applies beside a member's percentage as well. With the default of 2000 cents, 20.00 passes
    // and 20.01 is refused.
    if (amountOff > limit.maxAmountOff)
        return QStringLiteral("收银员最多只能减免%1（店长设置），请店长结算").arg(limit.maxAmountOff.display());
    return QString();
}

// Reads the file on each call, so a saved change counts at the next settlement. Each value falls
// back on its own to the default in TDiscountLimit.
TDiscountLimit discountLimit()
{
    TDiscountLimit l;
    const TIniFile ini(inipath);
    if (const std::optional<QString> v = ini.value(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"))) {
        bool ok = false;
        const int p = v->trimmed().toInt(&ok);
        // "85" is taken; "abc", "8.5" or "120" leaves the default of 90.
        if (ok && p >= 0 && p <= 100)
            l.minPercent = p;
    }
    if (const std::optional<QString> v = ini.value(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian")))
        if (const std::optional<TMoney> m = TMoney::parse(*v); m && *m >= TMoney())
            l.maxAmountOff = *m;
    return l;
}

void saveDiscountLimit(TDatabase &db, const TDiscountLimit &limit)
{
    RequireAllowed(db, TAction::DiscountLimit);
    // The same range that discountLimit accepts, so a saved percentage is also read back. Both
    // values are checked before the first write, and a refused one leaves the file as it was.
    if (limit.minPercent < 0 || limit.minPercent > 100)
        throw EStaffError(QStringLiteral("收银员最低折扣必须是0到100之间的整数"));
    if (limit.maxAmountOff < TMoney() || limit.maxAmountOff > TMoney::maxField())
        throw EStaffError(QStringLiteral("收银员最多减免必须是0到99999999.99之间的金额"));
    TIniFile ini(inipath);
    if (!ini.write(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"), QString::number(limit.minPercent))
        || !ini.write(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian"), limit.maxAmountOff.toString()))
        throw EStaffError(QStringLiteral("保存失败: ") + inipath);
}

// Keeps the order by id and lists a name shared by two accounts once. Only EDatabaseError is
// turned into an empty list; other exceptions pass through.
QStringList ActiveStaffNames(TDatabase &db)
{
    QStringList names;
    try {
        for (const TStaff &s : ListStaff(db))
            if (s.active && !s.truename.isEmpty() && !names.contains(s.truename))
                names << s.truename;
    } catch (const EDatabaseError &) {
        return {};
    }
    return names;
}

// Includes disabled accounts; callers that want only those at work test active, as
// ActiveStaffNames does.
QList<TStaff> ListStaff(TDatabase &db)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_admin ORDER BY id"));
    QList<TStaff> out;
    for (; !t.Eof(); t.Next())
        out << staffOf(t);
    return out;
}

namespace {
// The account's fields as typed, trimmed and checked (EStaffError with the field's reason); a new
// account needs a password.
void checkFields(TStaff &staff, const QString &password)
{
    // Trims in place through the reference, so the caller stores the trimmed text. The password is
    // left exactly as typed.
    staff.username = staff.username.trimmed();
    staff.truename = staff.truename.trimmed();
    if (staff.username.isEmpty())
        throw EStaffError(QStringLiteral("请填写登录账号"));
    if (staff.username.size() > kMaxNameLength)
        throw EStaffError(QStringLiteral("登录账号最多%1个字符").arg(kMaxNameLength));
    if (staff.truename.size() > kMaxNameLength)
        throw EStaffError(QStringLiteral("姓名最多%1个字符").arg(kMaxNameLength));
    // An account without a name shows its username, which has already passed the same length
    // limit.
    if (staff.truename.isEmpty())
        staff.truename = staff.username;
    // An existing account may come with an empty password, which means that the present one stays.
    if (staff.id == 0 && password.isEmpty())
        throw EStaffError(QStringLiteral("新账号必须设置密码"));
    if (!password.isEmpty())
        if (const QString weak = PasswordRefusal(password, staff.username); !weak.isEmpty())
            throw EStaffError(weak);
}

// Compares without regard to case because SignIn looks accounts up the same way; two names
// differing only in case would be ambiguous there. Leaving out the account's own id lets it be
// saved under an unchanged name.
void requireUniqueUsername(TDatabase &db, const TStaff &staff)
{
    if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_admin WHERE lower(username) = lower(?) AND id <> ?"), {staff.username, qint64(staff.id)})
            .FieldAsInteger(0)
        > 0)
        throw EStaffError(QStringLiteral("登录账号已存在"));
}

// The caller hashes the password and checks the name first. Both lock columns start at 0, which
// SignIn reads as no failures and no lock. The returned id belongs to this insert, so no other
// insert may come between the two calls.
int insertAccount(TDatabase &db, const TStaff &staff, const QString &hash, const QDateTime &now)
{
    db.ExecSQL(QStringLiteral("INSERT INTO qor_admin (username, rndstr, encmd5, truename, tid, isjob, addtime, failcount, lockuntil) "
                              "VALUES (?, '', ?, ?, ?, ?, ?, 0, 0)"),
               {staff.username, hash, staff.truename, qint64(static_cast<int>(staff.role)), qint64(staff.active ? 1 : 0), now.toSecsSinceEpoch()});
    return static_cast<int>(db.GetLastInsertRowID());
}
} // namespace

TStaff SaveStaff(TDatabase &db, TStaff staff, const QString &password, const QDateTime &now)
{
    checkFields(staff, password);
    // Opened before staffInUse is read, so the checks and the writes belong to one unit. Each
    // throw below leaves before commit().
    TUnitOfWork unit(db);
    // Only an owner manages accounts once there are any; the first account opens the door.
    if (staffInUse(db)) {
        const QString error = Authorize(db, TAction::Staff);
        if (!error.isEmpty())
            throw EStaffError(error);
    } else {
        // Overrides whatever role and state the caller passed; otherwise the first account could
        // be a waiter, with nobody able to manage accounts afterwards.
        staff.role = TRole::Owner; // the first account is the owner's
        staff.active = true;
    }
    requireUniqueUsername(db, staff);
    // An empty hash stands for no new password, and the update further down then leaves encmd5
    // alone.
    const QString hash = password.isEmpty() ? QString() : hashPassword(password);
    if (staff.id == 0) {
        staff.id = insertAccount(db, staff, hash, now);
    } else {
        db.ExecSQL(QStringLiteral("UPDATE qor_admin SET username = ?, truename = ?, tid = ?, isjob = ? WHERE id = ?"),
                   {staff.username, staff.truename, qint64(static_cast<int>(staff.role)), qint64(staff.active ? 1 : 0), qint64(staff.id)});
        // No row changed means that the id does not exist.
        if (db.Changes() != 1)
            throw EStaffError(QStringLiteral("账号不存在"));
        // A new password also clears the failure count and the lock, so the person can sign in
        // with it at once.
        if (!hash.isEmpty())
            db.ExecSQL(QStringLiteral("UPDATE qor_admin SET encmd5 = ?, rndstr = '', failcount = 0, lockuntil = 0 WHERE id = ?"), {hash, qint64(staff.id)});
    }
    // Counted after the write so that it sees the new state. If the only active owner is saved as
    // a cashier, the count is 0 and the throw keeps the change from being committed.
    if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_admin WHERE CAST(tid AS INTEGER) = 1 AND CAST(isjob AS INTEGER) = 1")).FieldAsInteger(0) == 0)
        throw EStaffError(QStringLiteral("至少要保留一个在职的店长账号"));
    unit.commit();
    return staff;
}

namespace {
// What an unknown, disabled or foreign account is checked against, so that it costs what a wrong
// password costs: a hash made the same way as every account's, of nothing anyone can type.
const QString &dummyHash()
{
    // Made once for the whole program, since a local static is initialized by one thread while
    // others wait. If hashing throws, it stays unset and the next call tries again.
    static const QString h = [] {
        QByteArray noise(32, '\0');
        sodium()->randombytesBuf(noise.data(), static_cast<size_t>(noise.size()));
        return hashPassword(QString::fromLatin1(noise.toHex()));
    }();
    return h;
}

// Looks only at the prefix that libsodium's Argon2 strings carry; whether the password fits is for
// checkPassword to say.
bool usableHash(const QString &stored)
{
    return stored.startsWith(QStringLiteral("$argon2"));
}
} // namespace

void warmUpSignIn()
{
    (void)dummyHash();
}

TStaff SignIn(TDatabase &db, const QString &username, const QString &password, const QDateTime &now)
{
    // One text for an unknown name and a wrong password, so the answer does not tell whether the
    // account exists.
    const QString refused = QStringLiteral("账号或密码错误");
    const qint64 seconds = now.toSecsSinceEpoch();
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(", encmd5 FROM qor_admin WHERE lower(username) = lower(?)"),
                                 {username.trimmed()});
    if (t.RowCount() == 0) {
        (void)checkPassword(dummyHash(), password); // the same time as a wrong password
        throw EStaffError(refused);
    }
    const TStaff staff = staffOf(t);
    const QString stored = t.FieldAsString(5);
    // The attempt takes its turn first, in one statement: the fifth in a row sets the lock, so
    // guesses made at the same moment are never checked beyond five. An expired lock starts the
    // count afresh.
    db.ExecSQL(QStringLiteral("UPDATE qor_admin SET "
                              "failcount = CASE WHEN coalesce(failcount, 0) >= ? THEN 1 ELSE coalesce(failcount, 0) + 1 END, "
                              "lockuntil = CASE WHEN coalesce(failcount, 0) + 1 = ? THEN ? ELSE coalesce(lockuntil, 0) END "
                              "WHERE id = ? AND coalesce(lockuntil, 0) <= ?"),
               {qint64(kMaxFailures), qint64(kMaxFailures), seconds + kLockSeconds, qint64(staff.id), seconds});
    // With a limit of 5, a failcount of 4 becomes 5 and lockuntil is set to now plus 60. Until
    // that second the WHERE matches no row, so Changes() is 0 and the password is not looked at.
    // Once it is reached, the 5 restarts at 1 and the old lockuntil stays, being past.
    if (db.Changes() != 1) {
        const qint64 lockedUntil = db.GetTable(QStringLiteral("SELECT coalesce(lockuntil, 0) FROM qor_admin WHERE id = ?"), {qint64(staff.id)}).FieldAsInteger(0);
        // The lock is read again after the update and may have been lifted in between; the floor
        // of 1 keeps zero or negative seconds out of the message.
        throw EStaffError(QStringLiteral("密码错误次数过多，账号已锁定，请%1秒后再试").arg(std::max<qint64>(1, lockedUntil - seconds)));
    }
    const bool usable = usableHash(stored);
    // The check comes first and usable last on purpose: the other way round, && would skip the
    // slow hash for an unusable account and it would answer faster. The final usable makes sure
    // that a match against the dummy hash does not count.
    const bool right = checkPassword(usable ? stored : dummyHash(), password) && usable;
    if (!right) {
        const qint64 failures = db.GetTable(QStringLiteral("SELECT coalesce(failcount, 0) FROM qor_admin WHERE id = ?"), {qint64(staff.id)}).FieldAsInteger(0);
        // An account whose stored password is not one of ours says so only to an owner's file check,
        // never to a guess: every wrong answer reads the same.
        throw EStaffError(failures >= kMaxFailures ? QStringLiteral("密码错误次数过多，账号已锁定1分钟") : refused);
    }
    // The attempt was counted before the check, so success has to take it back. This also lifts
    // the lock set a moment ago when the fifth attempt is the right one.
    db.ExecSQL(QStringLiteral("UPDATE qor_admin SET failcount = 0, lockuntil = 0 WHERE id = ?"), {qint64(staff.id)});
    // Tested only after the password proved right, so someone guessing does not learn that the
    // account is disabled.
    if (!staff.active)
        throw EStaffError(QStringLiteral("该账号已停用"));
    return staff;
}

// Only role, state and the form of the hash matter. An owner who is locked out for the moment
// still counts, so a lock does not open the way to RecoverOwner.
bool OwnerCanSignIn(TDatabase &db)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT encmd5 FROM qor_admin WHERE CAST(tid AS INTEGER) = 1 AND CAST(isjob AS INTEGER) = 1"));
    for (; !t.Eof(); t.Next())
        if (usableHash(t.FieldAsString(0)))
            return true;
    return false;
}

TStaff RecoverOwner(TDatabase &db, const QString &username, const QString &truename, const QString &password, const QDateTime &now)
{
    // Id 0 marks a new account, which makes checkFields insist on a password.
    TStaff staff{0, username, truename, TRole::Owner, true};
    checkFields(staff, password);
    // Hashing is slow by design, so it is done before the unit of work opens.
    const QString hash = hashPassword(password);
    TUnitOfWork unit(db);
    // This takes the place of Authorize, as there may be no owner to ask. It is tested inside the
    // unit, together with the insert it permits.
    if (OwnerCanSignIn(db))
        throw EStaffError(QStringLiteral("已有可以登录的店长账号，请由店长在账号管理中设置"));
    requireUniqueUsername(db, staff);
    staff.id = insertAccount(db, staff, hash, now);
    unit.commit();
    return staff;
}

// Returns the reason of the first rule broken. The length test comes first, so the later rules can
// rely on at least 6 characters.
QString PasswordRefusal(const QString &password, const QString &username)
{
    if (password.size() < 6)
        return QStringLiteral("密码至少6位");
    if (password.size() > 128)
        return QStringLiteral("密码最多128位");
    // The entries in the list are all lower case, so "PassWord" is caught as well. A new entry
    // must be lower case too.
    const QString lower = password.toLower();
    // The passwords tried first by anyone guessing, and the shapes they come in.
    static const QStringList common{
        QStringLiteral("password"), QStringLiteral("passw0rd"), QStringLiteral("password1"), QStringLiteral("qwerty"), QStringLiteral("qwertyuiop"),
        QStringLiteral("asdfgh"),   QStringLiteral("zxcvbn"),   QStringLiteral("abc123"),    QStringLiteral("abcd1234"), QStringLiteral("a123456"),
        QStringLiteral("123456a"),  QStringLiteral("123qwe"),   QStringLiteral("qwe123"),    QStringLiteral("1q2w3e4r"), QStringLiteral("1qaz2wsx"),
        QStringLiteral("123123"),   QStringLiteral("123321"),   QStringLiteral("112233"),    QStringLiteral("121212"),   QStringLiteral("520520"),
        QStringLiteral("5201314"),  QStringLiteral("1314520"),  QStringLiteral("woaini"),    QStringLiteral("iloveyou"), QStringLiteral("admin"),
        QStringLiteral("admin123"), QStringLiteral("admin888"), QStringLiteral("root123"),   QStringLiteral("888888"),   QStringLiteral("666666"),
        QStringLiteral("147258"),   QStringLiteral("147258369"), QStringLiteral("159753"),   QStringLiteral("a12345"),   QStringLiteral("aa123456"),
        QStringLiteral("qq123456"), QStringLiteral("11223344"), QStringLiteral("iloveu"),    QStringLiteral("welcome"),  QStringLiteral("letmein"),
    };
    if (common.contains(lower))
        return QStringLiteral("密码太常见，请换一个不易猜到的密码");
    if (std::all_of(password.begin(), password.end(), [&](QChar c) { return c == password.front(); }))
        return QStringLiteral("密码不能全是同一个字符");
    // A run of digits or letters up or down (123456, 654321, abcdef).
    bool up = true, down = true;
    // Each flag survives only if every step fits. 123456 keeps up, 654321 keeps down, and 123457
    // loses up at its last step and passes this rule.
    for (qsizetype i = 1; i < password.size(); ++i) {
        up = up && password[i].unicode() == password[i - 1].unicode() + 1;
        down = down && password[i].unicode() + 1 == password[i - 1].unicode();
    }
    if (up || down)
        return QStringLiteral("密码不能是连续的数字或字母");
    // The username may be part of the password if at least 3 characters are added: for "wang",
    // "wang12" is refused and "wang123" passes this rule.
    if (!username.trimmed().isEmpty() && lower.contains(username.trimmed().toLower()) && password.size() - username.trimmed().size() < 3)
        return QStringLiteral("密码不能与登录账号相同或相近");
    return QString();
}

// The string holds its own random salt and cost settings, so the same password gives a different
// string each time. Compare through checkPassword, not by equality.
QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        throw EStaffError(QStringLiteral("密码库无法初始化"));
    // checkPassword must use the same encoding, or passwords with non-ASCII characters would stop
    // matching. The size passed on is in bytes, not characters.
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (sodium()->pwhashStr(out, p.constData(), static_cast<unsigned long long>(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EStaffError(QStringLiteral("内存不足，无法设置密码"));
    return QString::fromLatin1(out);
}

// Cost and salt are taken from the stored string, so hashes made with other limits can still be
// verified. If the library is unavailable the answer is false, which SignIn treats like a wrong
// password.
bool checkPassword(const QString &stored, const QString &password)
{
    if (!sodiumReady())
        return false;
    const QByteArray s = stored.toLatin1();
    const QByteArray p = password.toUtf8();
    return sodium()->pwhashStrVerify(s.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

} // namespace people
