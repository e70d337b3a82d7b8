// 迁移到服务器数据库 in the real window: a till's qorpos.db copied into an empty server database,
// checked, and the till set to use it; a database with the program's tables is refused.
#include "data/schema.h"
#include "apptest.h"
#include "app/migrate_window.h"
#include "common/paths.h"
#include "data/postgres_client.h"
#include "data/program_database.h"
#include "data/database.h"
#include "app/main_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

class MigrateWindowTest : public TMainWindowTest {};

TEST_F(MigrateWindowTest, CopiesTheFileCheckedAndTheTillUsesTheServerNext)
{
    if (!onTestServer())
        GTEST_SKIP() << "needs the tests' server";
    // The till's own file, with a day of work in it.
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    {
        TFileDatabase file(sqlitename);
        file.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, price) VALUES (3, '桌位03', '03', 1, 19.99), (9, '包间', '09', 0, 0)"));
        file.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, deskid, title, price, addtime, deleted) VALUES (41, 3, '结算订单', 66.6, '2026-12-18 12:00:00', '0')"));
        file.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (id, deskid, caipinid, title, oneprice, quantity, price, issettle, rootid) "
                                    "VALUES (7, 3, 1, '鱼', 33.3, 2, 66.6, 1, 41)"));
    }
    const QString target = newServerDatabase();
    TForm_migrate form;
    form.show();
    form.edtServer->setText(QStringLiteral("postgresql://qorpos:secret@localhost/qorpos"));
    form.btnMigrate->click();
    EXPECT_TRUE(form.labStatus->text().contains(QStringLiteral("密码不能写在config.ini中")));

    form.edtServer->setText(target);
    answer({true});
    ASSERT_TRUE(form.btnMigrateClick()) << form.labStatus->text().toStdString();
    EXPECT_TRUE(form.labStatus->text().startsWith(QStringLiteral("迁移完成")));
    EXPECT_GT(form.tblTables->rowCount(), 10);
    EXPECT_EQ(ProgramDatabaseServer().connection, target); // used from the next start

    // Ids kept, amounts whole, and a new row goes on after the copied ids.
    TServerDatabase server(TServerConnection{target});
    EXPECT_EQ(joinRows(server, QStringLiteral("SELECT id, title, price FROM qor_desk ORDER BY id")), QStringLiteral("3:桌位03:19.99,9:包间:0"));
    EXPECT_EQ(joinRows(server, QStringLiteral("SELECT id, rootid, price FROM qor_orders_detail")), QStringLiteral("7:41:66.6"));
    server.ExecSQL(QStringLiteral("INSERT INTO qor_orders (deskid, title) VALUES (9, 'x')"));
    EXPECT_EQ(server.GetLastInsertRowID(), 42);

    // Once more into the same database: refused, nothing written twice.
    answer({true});
    EXPECT_FALSE(form.btnMigrateClick());
    EXPECT_TRUE(form.labStatus->text().contains(QStringLiteral("服务器数据库不是空的"))) << form.labStatus->text().toStdString();
    EXPECT_EQ(joinRows(server, QStringLiteral("SELECT count(*) FROM qor_desk")), QStringLiteral("2"));
}

} // namespace
