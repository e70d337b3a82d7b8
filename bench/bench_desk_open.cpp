// Table service figures. Run: build/bin/bench_desk_open (offscreen unless DISPLAY is set)
//   - the window opened on a table with 200 open lines (read, list filled, painted),
//   - a table of 200 lines settled (the order record, the lines and the table in one transaction),
//     through the service and through the window's 订单结算 to the window painted again.
#include "table/table_service_window.h"
#include "table/table_service.h"
#include "data/schema.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void addLines(int deskId, int n)
{
    TFileDatabase db(sqlitename);
    TUnitOfWork trans(db);
    for (int i = 0; i < n; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat, addtime) "
                                  "VALUES (%1, %2, '菜品%2', 12.5, 2, 25, %3, %2)")
                       .arg(deskId)
                       .arg(i)
                       .arg(i % 3 == 0 ? 3 : 0));
    trans.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchFolder folder;
    {
        TFileDatabase db(sqlitename);
        for (int d = 1; d <= 11; ++d)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (%1, '桌位%1', '%1', 1)").arg(d));
    }
    addLines(1, 200);

    TFileDatabase programDb(sqlitename);
    programDb.UseDurableJournal(); // as the program opens it: WAL, every commit on disk
    TForm_desk_open form(programDb, nullptr, nullptr);
    std::vector<double> open;
    for (int i = 0; i < 10; ++i) {
        form.hide();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        form.openFor(1);
        QCoreApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e6);
    }

    std::vector<double> settle;
    for (int d = 2; d <= 11; ++d) {
        addLines(d, 200);
        const TDeskLines lines = deskservice::LoadLines(programDb, d);
        TSettlement s;
        s.deskId = d;
        s.bh = QString::number(d);
        s.now = QStringLiteral("2024-05-01 13:05:09");
        for (const TDeskLine &l : lines.lines)
            s.lineIds << l.id;
        s.total = lines.total;
        s.due = lines.total;
        s.paytype = TPayType::WeChat; // 微信支付
        QElapsedTimer t;
        t.start();
        deskservice::SettleOrder(programDb, s);
        settle.push_back(t.nsecsElapsed() / 1e6);
    }
    // The same through the window: a method chosen, 订单结算, the question answered, the window
    // read again for the freed table and painted.
    setPromptAnswerer([](const TPromptCall &) { return true; });
    {
        TFileDatabase db(sqlitename);
        for (int d = 12; d <= 21; ++d)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (%1, '桌位%1', '%1', 1)").arg(d));
    }
    std::vector<double> settleWindow;
    for (int d = 12; d <= 21; ++d) {
        addLines(d, 200);
        form.openFor(d);
        QCoreApplication::processEvents();
        form.findChild<QRadioButton *>(QStringLiteral("pay1"))->setChecked(true);
        QElapsedTimer t;
        t.start();
        form.btnSettleClick();
        form.repaint();
        settleWindow.push_back(t.nsecsElapsed() / 1e6);
    }
    setPromptAnswerer({});
    std::printf("open the window on 200 lines : %6.1f ms (median of 10, goal < 50)\n", median(open));
    std::printf("settle a table of 200 lines  : %6.1f ms (median of 10, goal < 50)\n", median(settle));
    std::printf("  through the window, painted: %6.1f ms (median of 10)\n", median(settleWindow));
    return 0;
}
