/*
 * Copies the till's local database file into an empty PostgreSQL database and can then switch this
 * till over to that server. Both buttons first pass the typed address through one shared check,
 * which reports a bad address itself. The migration then asks for confirmation, opens the file and
 * the server, and adds a row to the table for each copied table as the copy reports it. Database
 * and message errors end up as text in the one status label. The switch is saved only after a copy
 * that succeeded.
 */
#include "app/migrate_window.h"

#include "people/admin_service.h"
#include "common/message_error.h"

#include "data/schema.h"
#include "data/migrate.h"
#include "common/paths.h"
#include "data/postgres_client.h"
#include "data/program_database.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "common/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

TForm_migrate::TForm_migrate(QWidget *parent) : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_migrate"));
    setWindowTitle(QStringLiteral("迁移到服务器数据库"));
    setFixedSize(720, 480);
    fitToScreen(this);
}

// Creates the controls, which stay unset until this has run; that is why both click handlers call
// ensureBuilt() before they touch one.
void TForm_migrate::build()
{
    auto *intro = new QLabel(QStringLiteral("把本机数据库 qorpos.db 的全部数据（桌位、菜品、订单、账号、会员……）复制到一个空的 PostgreSQL 数据库，"
                                            "之后各收银台、点菜终端共用这台服务器。本机的 qorpos.db 保持不变。"),
                             this);
    intro->setWordWrap(true);
    intro->setGeometry(10, 8, 700, 44);
    edtServer = labelledEdit(this, "edtServer", QStringLiteral("服务器："), QRect(80, 58, 470, 28));
    edtServer->setPlaceholderText(QStringLiteral("postgresql://qorpos@192.168.1.10:5432/qorpos"));
    // Starts from the server the program is already set to; when that is empty, the placeholder
    // shows the expected form.
    edtServer->setText(ProgramDatabaseServer().connection);
    auto *hint = new QLabel(QStringLiteral("密码不写在这里：请放在 ~/.pgpass 或环境变量 PGPASSWORD 中。"), this);
    hint->setGeometry(80, 90, 470, 22);
    btnTest = flatButton(this, QStringLiteral("测试连接"), QRect(560, 58, 150, 30), QColor(0, 150, 136));
    btnTest->setObjectName(QStringLiteral("btnTestServer"));
    chkUseServer = new QCheckBox(QStringLiteral("迁移成功后，本机改用服务器数据库（重新启动程序后生效）"), this);
    chkUseServer->setObjectName(QStringLiteral("chkUseServer"));
    chkUseServer->setChecked(true);
    chkUseServer->setGeometry(80, 116, 470, 24);
    btnMigrate = flatButton(this, QStringLiteral("开始迁移"), QRect(560, 110, 150, 34), QColor(255, 87, 34));
    btnMigrate->setObjectName(QStringLiteral("btnMigrate"));
    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labMigrateStatus"));
    labStatus->setWordWrap(true);
    labStatus->setGeometry(10, 148, 700, 44);
    tblTables = readOnlyTable(this, "tblMigratedTables", {QStringLiteral("数据表"), QStringLiteral("已复制行数")}, {360}, QRect(10, 196, 700, 274));
    connect(btnTest, &QPushButton::clicked, this, &TForm_migrate::btnTestClick);
    connect(btnMigrate, &QPushButton::clicked, this, &TForm_migrate::btnMigrateClick);
}

void TForm_migrate::say(const QString &text, bool failed)
{
    labStatus->setStyleSheet(failed ? QStringLiteral("color: #c62828;") : QStringLiteral("color: #2e7d32;"));
    labStatus->setText(text);
}

// An empty result means the reason is already in the status label, so callers just return.
// Otherwise they get the parsed connection, not the raw text of the field.
QString TForm_migrate::connectionOrSay()
{
    const TDatabaseServer server = ParseDatabaseServer(edtServer->text());
    if (!server.error.isEmpty()) {
        say(server.error, true);
        return QString();
    }
    if (server.connection.isEmpty()) {
        say(QStringLiteral("请填写服务器数据库的地址"), true);
        return QString();
    }
    return server.connection;
}

void TForm_migrate::btnTestClick()
{
    ensureBuilt();
    const QString connection = connectionOrSay();
    if (connection.isEmpty())
        return;
    try {
        TPostgresClient server(connection);
        const QString version = server.Value(QStringLiteral("SHOW server_version"));
        // The backslash makes the underscore literal: qor_x counts as one of the program's tables,
        // qorx does not. Tables with other names leave the database "empty" here.
        const bool empty = server.Value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' AND table_name LIKE 'qor\\_%'"))
            == QStringLiteral("0");
        // Existing tables are still reported in green, because the connection itself worked.
        say(QStringLiteral("连接成功（PostgreSQL %1）。").arg(version)
                + (empty ? QStringLiteral("数据库是空的，可以迁移。") : QStringLiteral("数据库中已有本程序的数据表，不能迁移到这里；可直接改用它。")),
            false);
    } catch (const EDatabaseError &e) {
        say(e.message(), true);
    }
}

// Returns true once the data is copied, even if saving the switch to the server fails afterwards.
// The button ignores the result; it serves direct callers.
bool TForm_migrate::btnMigrateClick()
{
    ensureBuilt();
    const QString connection = connectionOrSay();
    if (connection.isEmpty())
        return false;
    if (!QFileInfo::exists(sqlitename)) {
        say(QStringLiteral("本机没有数据库文件：") + sqlitename, true);
        return false;
    }
    if (!askOkCancel(this, QStringLiteral("把本机数据库复制到服务器数据库？\n%1").arg(connection)))
        return false;
    tblTables->setRowCount(0);
    say(QStringLiteral("正在迁移……"), false);
    // The copy runs on this thread and handles events between tables, so the button is disabled to
    // keep a second run from starting inside the first.
    btnMigrate->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<TMigratedTable> done;
    QString error;
    try {
        TFileDatabase from(sqlitename);
        QString schemaError;
        // A failure here is thrown so that it takes the same path as connection and copy errors,
        // past the lines that restore the cursor and the button.
        if (!AutoCreateTable(from, &schemaError)) // every column the server has, the file has too
            throw EDatabaseError(schemaError);
        TPostgresClient to(connection);
        done = admin::MigrateToServer(from, to, [this](const QString &table, qint64 rows) {
            // The row count before the insert is the new row's index: 0 for the first table, 1 for
            // the second.
            const int r = tblTables->rowCount();
            tblTables->insertRow(r);
            tblTables->setItem(r, 0, new QTableWidgetItem(table));
            tblTables->setItem(r, 1, figureItem(QString::number(rows)));
            tblTables->scrollToBottom();
            // Lets the window repaint after each table; clicks and keys are held back until the
            // copy is over.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const EDatabaseError &e) {
        error = e.message();
    } catch (const EMessageError &e) {
        error = e.message();
    }
    QApplication::restoreOverrideCursor();
    btnMigrate->setEnabled(true);
    if (!error.isEmpty()) {
        say(QStringLiteral("迁移失败，服务器数据库未写入任何数据：") + error, true);
        return false;
    }
    // Tables of 12 and 30 rows are reported as 2 tables, 42 rows.
    qint64 rows = 0;
    for (const TMigratedTable &t : done)
        rows += t.rows;
    QString text = QStringLiteral("迁移完成：%1 个数据表，共 %2 行，行数与金额合计已逐表核对一致。").arg(done.size()).arg(rows);
    if (chkUseServer->isChecked()) {
        try {
            // The copy's own connection to the file closed with the try block above, so the file
            // is opened again to store the choice.
            TFileDatabase file(sqlitename);
            admin::UseServerFromNextStart(file, connection);
            text += QStringLiteral("本机已设为使用服务器数据库，请重新启动程序。");
        } catch (const EMessageError &e) {
            // The copy stands whatever happens here, so the failure is only appended to the
            // success message.
            text += QStringLiteral("但设置未保存：") + e.message();
        } catch (const EDatabaseError &e) {
            text += QStringLiteral("但设置未保存：") + e.message();
        }
    }
    say(text, false);
    return true;
}
