// Ordering window figures. Run: build/bin/bench_ordering [dishes, default 500] (offscreen unless
// DISPLAY is set)
//   - the dish grid rebuilt for 500 dishes,
//   - one "+" on a dish card: the cart write and the redisplay of cart, total and statistics,
//   - 200 cart lines confirmed into kitchen lines.
#include "table/ordering_window.h"
#include "table/dish_card.h"
#include "data/schema.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    const int kDishes = argc > 1 ? atoi(argv[1]) : 500;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchFolder folder;
    {
        TFileDatabase db(sqlitename);
        TUnitOfWork trans(db);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh) VALUES (1, 'A1', '01')"));
        for (int i = 1; i <= kDishes; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, sort, issku) VALUES (%1, '菜品%1', %1.5, %1, 0)").arg(i));
        trans.commit();
    }
    setPromptAnswerer([](const TPromptCall &) { return true; });

    TFileDatabase programDb(sqlitename);
    programDb.UseDurableJournal(); // as the program opens it: WAL, every commit on disk
    TForm_diancan form(programDb, nullptr);
    form.SetDeskID(1);
    form.show();
    QCoreApplication::processEvents();

    std::vector<double> grid;
    for (int i = 0; i < 10; ++i) {
        grid.push_back(ms([&] {
            form.RefreshAllData();
            QCoreApplication::processEvents();
        }));
    }

    std::vector<double> plus, handler, again;
    for (int i = 1; i <= std::min(200, kDishes); ++i) {
        if (i == 21) {
            // "+" again on a line a table's cart of 20 lines has (a second portion of a dish).
            TDishCard *card = form.dishCard(1);
            const QPoint plusAt = TDishCard::zoneRect(TDishCard::Increase).center();
            for (int k = 0; k < 20; ++k)
                again.push_back(ms([&] {
                    QTest::mouseClick(card, Qt::LeftButton, {}, plusAt);
                    QCoreApplication::processEvents();
                }));
        }
        TDishCard *card = form.dishCard(i);
        const QPoint plusAt = TDishCard::zoneRect(TDishCard::Increase).center();
        plus.push_back(ms([&] {
            handler.push_back(ms([&] { QTest::mouseClick(card, Qt::LeftButton, {}, plusAt); }));
            QCoreApplication::processEvents();
        }));
    }
    const double confirm = ms([&] { form.orders()->MoveCartToConfirmed(); });

    std::printf("dish grid rebuild, %d dishes : %7.1f ms (median of 10, goal < 25)\n", kDishes, median(grid));
    const std::vector<double> small(plus.begin(), plus.begin() + std::min<size_t>(20, plus.size()));
    std::printf("\"+\" click to painted, a new line (cart of 1..20 lines): %7.2f ms median (goal < 3)\n", median(small));
    std::printf("\"+\" click to painted, a line a 20-line cart has     : %7.2f ms median (goal < 3)\n", median(again));
    std::printf("\"+\" round trip (cart of 1..200): %7.2f ms median, %.2f ms slowest (goal < 10)\n", median(plus),
                *std::max_element(plus.begin(), plus.end()));
    std::printf("  of which the click handler   : %7.2f ms median (the rest is layout and paint)\n", median(handler));
    std::printf("confirm 200 cart lines         : %7.1f ms (goal < 100)\n", confirm);
    return 0;
}
