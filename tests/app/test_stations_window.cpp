// 出品档口: a station added with its printer, refused without one, a dish category sent to it, and
// deleted (its categories go back to the kitchen printer).
#include "apptest.h"

#include "printing/stations_window.h"
#include "common/notice.h"
#include "app/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives the window with clicks and checks each outcome in the notice text or the database rows,
// not only in the widgets. The steps build on one another: the category can choose only a station
// already saved, and the delete acts on the row selected just before.
class StationsWindowTest : public TMainWindowTest {};

TEST_F(StationsWindowTest, AStationIsAddedChosenForACategoryAndDeleted)
{
    exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1), (2, '酒水', 2)"));
    createMain();
    TForm_stations w(FMain->database(), nullptr);
    w.show();
    ASSERT_EQ(w.tblCategories->rowCount(), 2);
    w.edtStationTitle->setText(QStringLiteral("热菜"));
    // The title stays in its box after the refusal, so the second click needs only the printer and
    // paper.
    QTest::mouseClick(w.btnSaveStation, Qt::LeftButton);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存失败: 请选择档口的打印机"));
    w.cmbStationPrinter->setCurrentText(QStringLiteral("escpos://192.168.1.50:9100"));
    w.cmbStationPaper->setCurrentIndex(1); // 58mm
    QTest::mouseClick(w.btnSaveStation, Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, printer, paper FROM qor_station")), QStringLiteral("热菜:escpos://192.168.1.50:9100:58"));
    ASSERT_EQ(w.tblStations->rowCount(), 1);

    auto *hot = qobject_cast<QComboBox *>(w.tblCategories->cellWidget(0, 1)); // the list as it now stands
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->objectName(), QStringLiteral("cmbCategoryStation1"));
    ASSERT_NE(hot, nullptr);
    ASSERT_EQ(hot->count(), 2); // 厨房打印机, 热菜
    hot->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit hot->activated(1);
    // The station's id is read back, not assumed: with id 1 the expected text is "1:1,2:0".
    EXPECT_EQ(joinRows(QStringLiteral("SELECT id, stationid FROM qor_caipin_class ORDER BY id")),
              QStringLiteral("1:%1,2:0").arg(joinRows(QStringLiteral("SELECT id FROM qor_station"))));

    w.tblStations->selectRow(0);
    // The answer is set before the click, because mouseClick returns only after the button's
    // handler has run.
    answer({true});
    QTest::mouseClick(w.btnDeleteStation, Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*) FROM qor_station")), QStringLiteral("0"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stationid FROM qor_caipin_class ORDER BY id")), QStringLiteral("0,0"));
}

} // namespace
