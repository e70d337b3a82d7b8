#pragma once

#include "common/message_error.h"
#include "common/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// Staff accounts (qor_admin), their roles and what each role may do. A restaurant that creates no
// account works as before: every action is allowed. Once an account exists, the person signed in
// at this till is the one every action is checked against, at the window (controls not offered)
// and in the services (refused).

enum class TRole { Owner = 1, Cashier = 2, Waiter = 3 }; // qor_admin.tid: 店长, 收银, 服务员

enum class TAction {
    OpenTable,  // 开台, guests, the table's status
    Order,      // 下单: dishes into the cart and confirmed
    MarkServed, // 出菜 / 待制作
    MoveTable,  // 换台, 并台
    ReturnLine, // 退菜 after confirmation
    ClearTable, // 清台
    SplitLine,  // 拆分数量
    Settle,     // 结算 (with 抹零)
    Discount,   // 折扣 and 减免 at settlement (a cashier up to the owner's limit)
    Reopen,     // 反结账
    History,    // 订单管理
    Report,     // 营业报表, 交班
    Members,    // 会员: add, edit, top up
    BackOffice, // 菜品管理, 桌位管理
    Staff,      // 账号管理
    DeleteOrder,   // 订单管理: 删除 a settled order
    SampleData,    // 删除体验数据
    Settings,      // 系统设置 (printers, tickets, table fee), the business day's start, the backup settings
    DiscountLimit, // 收银折扣权限: the cashier's lowest percentage and largest amount off
    MemberDiscount, // a member's own discount below the cashier's limit
    Backup,        // 立即备份
    Restore,       // 恢复 a backup over the data
    Migrate,       // 迁移到服务器数据库
};

QString roleName(TRole role);
std::optional<TRole> roleOf(int tid);
// The one permission table: windows read it to know what to offer, services to know what to allow.
bool roleAllows(TRole role, TAction action);
QString actionName(TAction action); // what a refusal says the person may not do
QList<TAction> allActions();

struct TStaff {
    int id = 0;
    QString username, truename;
    TRole role = TRole::Waiter;
    bool active = true;
    bool device = false; // no account: a screen of the shop acting in a role (厨房显示, 扫码点餐)
};

// The owner's limit for a cashier's discount: the lowest percentage to pay and the largest amount
// off (config.ini [Staff] cashier_zhekou, cashier_jianmian).
struct TDiscountLimit {
    int minPercent = 90;
    TMoney maxAmountOff = TMoney::fromCents(2000);
};

// Who is signed in at this till, for the whole program (as the clock is): set by the sign-in,
// cleared by 交接/锁屏. Tests set it to act as someone.
namespace people {

const std::optional<TStaff> &signedIn();
void signIn(const TStaff &staff);
void signOut();
// Who works is per thread: the till's window thread has the signed-in account; the web server's
// thread acts for the kitchen screen or the guests' phones, in the role given, while one of these
// is alive (never with the cashier's account, whoever is signed in at the till).
class TActingDevice {
public:
    TActingDevice(const QString &name, TRole role);
    ~TActingDevice();
    TActingDevice(const TActingDevice &) = delete;
    TActingDevice &operator=(const TActingDevice &) = delete;

private:
    std::optional<TStaff> FBefore;
};

// Whether accounts are in use: at least one account exists.
bool staffInUse(TDatabase &db);

// What the person signed in may do, read once: a window that offers a dozen controls asks this
// once instead of reading the account for each.
class TPermissions {
public:
    bool allows(TAction action) const { return refusal(action).isEmpty(); }
    QString refusal(TAction action) const; // "" when allowed, else why not
    std::optional<TRole> role() const { return FRole; } // none: no accounts, or nobody usable signed in
    bool accountsInUse() const { return !FOpen; }

private:
    friend TPermissions CurrentPermissions(TDatabase &db);
    bool FOpen = true; // no accounts: everything allowed
    std::optional<TRole> FRole;
    QString FRefusal;
};
TPermissions CurrentPermissions(TDatabase &db);

// Whether the person signed in may do it: "" when allowed, else why not. Without accounts,
// everything is allowed; with them, nobody signed in may do nothing, and the role (read again from
// the account, which may have changed or been disabled meanwhile) decides.
QString Authorize(TDatabase &db, TAction action);
// The same, raising EStaffError with the reason when refused.
void RequireAllowed(TDatabase &db, TAction action);
// A discount at settlement: percent to pay and amount off, checked against the limit for a cashier.
// The bill has one percentage, never two stacked: the member's own or the one typed, whichever the
// window applied. A member's percentage below the cashier's limit is honoured only when an owner set
// it (memberOwnerSet); anything else below the limit is refused for a cashier.
QString AuthorizeDiscount(TDatabase &db, int percent, TMoney amountOff, int memberPercent = 100, bool memberOwnerSet = false);

TDiscountLimit discountLimit();
// The owner's setting; refused (EStaffError) for anybody else once accounts exist.
void saveDiscountLimit(TDatabase &db, const TDiscountLimit &limit);

// Accounts. The first account is always an owner; there is always an active owner left.
QList<TStaff> ListStaff(TDatabase &db);
// The names of the staff who may work, for a name one tap fills in; none while the database
// cannot be read (the field is still typed).
QStringList ActiveStaffNames(TDatabase &db);
// Adds (id 0) or updates an account; a password is set when one is given (required for a new
// account). Refusals (EStaffError): empty or taken username, short password, the last owner
// demoted or disabled.
TStaff SaveStaff(TDatabase &db, TStaff staff, const QString &password, const QDateTime &now);

// Sign-in: the account by its username and password. Five failures in a row lock the account for
// a minute: each attempt takes its turn in one statement before the password is checked, so guesses
// made at the same moment cannot pass five. An unknown account, a disabled one and one whose stored
// password is not one of ours cost the same time as a wrong password and get the same answer until
// the password is right. EStaffError with the reason; the account on success.
TStaff SignIn(TDatabase &db, const QString &username, const QString &password, const QDateTime &now);

// Prepares what an unknown account is checked against (one hash), so the first attempt costs what
// every later one does; the sign-in window calls it when it is shown.
void warmUpSignIn();

// Whether an active owner could sign in: one with a password hash of ours. When none can (a file
// whose owner rows carry another program's hashes), the sign-in offers to make a new owner.
bool OwnerCanSignIn(TDatabase &db);
// Makes a new owner account and signs nobody in; allowed only while no owner can sign in (or no
// account exists at all). EStaffError when refused.
TStaff RecoverOwner(TDatabase &db, const QString &username, const QString &truename, const QString &password, const QDateTime &now);

// The password rule: at least 6 characters, not one of the commonest passwords, not all one
// character, not a run of keys or digits, not the username. "" when it may be used, else why not.
QString PasswordRefusal(const QString &password, const QString &username = {});
// Names and usernames are kept to this many characters.
inline constexpr int kMaxNameLength = 32;

// Argon2id (libsodium) password strings.
QString hashPassword(const QString &password);
bool checkPassword(const QString &stored, const QString &password);

inline constexpr int kMaxFailures = 5;
inline constexpr int kLockSeconds = 60;

} // namespace people

class EStaffError : public EMessageError {
public:
    using EMessageError::EMessageError;
};
