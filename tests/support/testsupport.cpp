/*
 * Gives each test a program folder of its own and, when QORPOS_TEST_SERVER names a socket folder,
 * a fresh PostgreSQL database too. SetUp() creates that database and writes its address to the
 * settings file; the destructor drops it along with those from newServerDatabase(). The SQL
 * helpers come in pairs: one works on a given database, the other opens a TProgramConnection for
 * the one call.
 */
#include "testsupport.h"

#include "data/schema.h"
#include "common/paths.h"
#include "data/postgres_client.h"
#include "data/program_database.h"
#include "data/settings_file.h"
#include "data/database.h"

#include <QCoreApplication>

namespace {
QString serverFolder()
{
    return qEnvironmentVariable("QORPOS_TEST_SERVER");
}

// Databases are created and dropped from here because PostgreSQL cannot drop the one a session is
// connected to.
QString adminConnection()
{
    return QStringLiteral("host=%1 port=5432 user=qorpos dbname=postgres").arg(serverFolder());
}
} // namespace

bool onTestServer()
{
    return !serverFolder().isEmpty();
}

std::unique_ptr<TDatabase> openProgramDb()
{
    return OpenProgramDatabase();
}

// A failure is recorded with its error text but does not end the test, so the caller has to look
// at the result.
bool createProgramSchema()
{
    QString error;
    const bool ok = AutoCreateTable(*openProgramDb(), &error);
    if (!ok)
        ADD_FAILURE() << error.toStdString();
    return ok;
}

// Flattens a result so that one comparison checks it: rows (1, a) and (2, b) with separators ";"
// and "," give "1,a;2,b". No rows give an empty string.
QString joinRows(TDatabase &db, const QString &sql, const QString &rowSep, const QString &colSep)
{
    QStringList rows;
    for (TQueryResult t = db.GetTable(sql); !t.Eof(); t.Next()) {
        QStringList cols;
        for (int c = 0; c < t.ColCount(); ++c)
            cols << t.FieldAsString(c);
        rows << cols.join(colSep);
    }
    return rows.join(rowSep);
}

QString joinRows(const QString &sql, const QString &rowSep, const QString &colSep)
{
    TProgramConnection db;
    return joinRows(db, sql, rowSep, colSep);
}

// Fills the placeholders with the first row's columns in order: "%d: %.2f" on 3 and 12.5 gives "3:
// 12.50". Only these two forms are known, other text is copied, and %d cuts off any fraction. No
// row gives an empty string.
QString formatRow(TDatabase &db, const QString &format, const QString &sql)
{
    const TQueryResult t = db.GetTable(sql);
    if (t.Eof())
        return QString();
    QString out;
    int column = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.mid(i, 4) == QStringLiteral("%.2f")) {
            out += QString::number(t.FieldAsDouble(column++), 'f', 2);
            // The loop's own ++i steps over the fourth character.
            i += 3;
        } else if (format.mid(i, 2) == QStringLiteral("%d")) {
            out += QString::number(static_cast<qint64>(t.FieldAsDouble(column++)));
            i += 1;
        } else {
            out += format[i];
        }
    }
    return out;
}

QString formatRow(const QString &format, const QString &sql)
{
    TProgramConnection db;
    return formatRow(db, format, sql);
}

// Makes writes to a table fail with the given message through a trigger that fires per row, so a
// statement that touches no row still passes. PostgreSQL needs a function for the trigger to call;
// it gets the trigger's name, which allowWrites() relies on. The arguments go into the SQL as they
// are, so a single quote in the message would end its literal.
void refuseWrites(TDatabase &db, const QString &name, const QString &event, const QString &table, const QString &message, const QString &when)
{
    if (!db.IsServer()) {
        db.ExecSQL(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                       .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, message));
        return;
    }
    db.ExecSQL(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RAISE EXCEPTION '%2'; END $f$").arg(name, message));
    db.ExecSQL(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION %1()")
                   .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN (") + when + QLatin1Char(')')));
}

// The trigger belongs to the database, not to this short connection, so it goes on refusing writes
// from the others.
void refuseWrites(const QString &name, const QString &event, const QString &table, const QString &message, const QString &when)
{
    TProgramConnection db;
    refuseWrites(db, name, event, table, message, when);
}

void allowWrites(TDatabase &db, const QString &name, const QString &table)
{
    if (!db.IsServer()) {
        db.ExecSQL(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // The trigger goes first, as PostgreSQL will not drop a function that a trigger still uses.
    db.ExecSQL(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    db.ExecSQL(QStringLiteral("DROP FUNCTION %1()").arg(name));
}

void allowWrites(const QString &name, const QString &table)
{
    TProgramConnection db;
    allowWrites(db, name, table);
}

TProgramConnection::TProgramConnection() : FDb(OpenDatabase(sqlitename, TServerConnection{ProgramDatabaseServer().connection}))
{
}

// The fixture's own connection is closed first, and FORCE ends sessions that are still open. An
// error is only logged, since an exception leaving a destructor would end the program.
TProgramFolderTest::~TProgramFolderTest()
{
    FProgramDb.reset();
    if (FServerDatabase.isEmpty())
        return;
    try {
        TPostgresClient admin(adminConnection());
        for (const QString &name : FMoreDatabases + QStringList{FServerDatabase})
            admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const EDatabaseError &e) {
        qWarning().noquote() << "test database left:" << e.message();
    }
}

// Needs the database made by SetUp(), whose name it extends: t4711_2 gives t4711_2_1, then
// t4711_2_2.
QString TProgramFolderTest::newServerDatabase()
{
    const QString name = FServerDatabase + QStringLiteral("_") + QString::number(FMoreDatabases.size() + 1);
    TPostgresClient(adminConnection()).ExecSQL(QStringLiteral("CREATE DATABASE %1").arg(name));
    FMoreDatabases << name;
    return QStringLiteral("postgresql://qorpos@localhost:5432/%1?host=%2").arg(name, serverFolder());
}

// Opened on first use, so a test can still change the settings after SetUp().
TDatabase &TProgramFolderTest::programDb()
{
    if (!FProgramDb)
        FProgramDb = openProgramDb();
    return *FProgramDb;
}

void TProgramFolderTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    setProgramFolder(FDir.path());
    if (!onTestServer())
        return;
    // The process id keeps apart suites that share a server, the counter the tests within one
    // process.
    static int made = 0;
    FServerDatabase = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    try {
        TPostgresClient(adminConnection()).ExecSQL(QStringLiteral("CREATE DATABASE %1").arg(FServerDatabase));
    } catch (const EDatabaseError &e) {
        // Cleared so that the destructor does not try to drop a database that was never made.
        FServerDatabase.clear();
        FAIL() << "no test database on the server: " << e.message().toStdString();
    }
    ASSERT_TRUE(TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"),
                                        QStringLiteral("postgresql://qorpos@localhost:5432/%1?host=%2").arg(FServerDatabase, serverFolder())));
}

namespace {
// Qt takes a plain function as handler, so the state is kept at file level and only one
// TDebugCapture can be in use at a time.
QStringList captured;
QtMessageHandler previous = nullptr;

// Messages are not passed on to the previous handler, so they stay out of the log while captured.
void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    captured << msg;
}
} // namespace

TDebugCapture::TDebugCapture()
{
    captured.clear();
    previous = qInstallMessageHandler(handler);
}

TDebugCapture::~TDebugCapture()
{
    qInstallMessageHandler(previous);
}

QStringList TDebugCapture::lines() const
{
    return captured;
}

// Found by GoogleTest for failure messages; the quotes make empty strings and outer spaces
// visible.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
