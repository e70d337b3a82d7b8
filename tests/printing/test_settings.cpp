#include "printing/settings_window.h"
#include "common/notice.h"
#include "people/staff_service.h"
#include "printing/print_config.h"
#include "common/paths.h"
#include "platform/print_surface.h"
#include "data/settings_file.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

namespace {

// Accepts a document and draws nothing, so a print run can succeed without a device. It also
// counts how often the printer list is requested.
class TwoPrinters : public TPrintSurface {
public:
    QStringList printers() override
    {
        ++asked;
        return {QStringLiteral("柜台"), QStringLiteral("Kitchen")};
    }
    int asked = 0; // how often the printer list was read
    void selectPrinter(const QString &) override {}
    int dpiX() override { return 203; }
    int dpiY() override { return 203; }
    // 463 dots at 203 dpi come to about 58 mm, the width of a narrow receipt roll.
    int pageWidthDots() override { return 463; }
    bool beginDoc() override { return true; }
    void endDoc() override {}
    bool printing() override { return false; }
    void setFont(const QString &, int, TStyle) override {}
    void drawText(int, int, const QString &) override {}
    // A made-up but predictable measure: four characters at size 12 are 48 wide, whatever the
    // font.
    double screenTextWidth(const QString &t, const QString &, int p) override { return t.size() * p; }
    double screenDpiX() override { return 96; }
};

class SettingsTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema()); // a save asks the program's database who is signed in
        kd_printname.clear();
        cd_printname.clear();
    }
    void writeIni(const QByteArray &text)
    {
        QFile f(inipath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString iniText() const
    {
        QFile f(inipath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool box(TForm_setting &w, const char *name) { return w.findChild<QCheckBox *>(QString::fromUtf8(name))->isChecked(); }
    QLineEdit *edit(TForm_setting &w, const char *name) { return w.findChild<QLineEdit *>(QString::fromUtf8(name)); }

    TwoPrinters printers;
};

TEST_F(SettingsTest, DefaultsAndOneStoredBox)
{
    writeIni("[Setting]\nbox_autoprint=0\n");
    TForm_setting w(&printers);
    EXPECT_EQ(printers.asked, 0); // the printers are asked for when the window first shows
    w.show();
    w.hide();
    w.show();
    EXPECT_EQ(printers.asked, 1);
    for (const char *b : {"box_xptitle", "box_xpiscenter", "box_xpisaddress", "box_xpistel"})
        EXPECT_TRUE(box(w, b)) << b;
    EXPECT_FALSE(w.autoprint());
    EXPECT_EQ(edit(w, "lab_zwhmc")->text(), QStringLiteral("桌位号："));
    EXPECT_EQ(edit(w, "lab_cwfname")->text(), QStringLiteral("茶水费"));
    EXPECT_EQ(edit(w, "kd_labedit_lieju")->text(), QStringLiteral("0.00,3.10,4.20,5.30"));
    EXPECT_EQ(edit(w, "cd_labedit_lieju")->text(), QStringLiteral("0.00,3.10,4.20"));
    EXPECT_EQ(kd_printname, QString());
    EXPECT_EQ(cd_printname, QString());
    EXPECT_EQ(w.box_kd->count(), 3);
    EXPECT_EQ(w.box_kd->currentText(), QStringLiteral("请选择打印机"));
    EXPECT_EQ(w.box_cd->itemText(2), QStringLiteral("Kitchen"));
    EXPECT_EQ(w.size(), QSize(859, 496));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("系统设置"));
}

TEST_F(SettingsTest, StoredValuesLoadWhateverTheirCaseAndNotOneMeansUnchecked)
{
    // Only 1 means checked, so the value true turns box_xpistel off. Keys match in any case, and
    // nobox, which belongs to no box, does no harm.
    writeIni("[Setting]\nBOX_XPISTEL=true\nbox_xptitle=1\nnobox=1\n[SettingEdit]\nLab_ShopName=老王饭店\nkd_labedit_lieju=0,2,3\n"
             "[SettingPrint]\nkd_printname=柜台\ncd_printname=已拆除的打印机\n");
    TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
    EXPECT_FALSE(box(w, "box_xpistel"));
    EXPECT_TRUE(box(w, "box_xptitle"));
    EXPECT_EQ(edit(w, "lab_shopname")->text(), QStringLiteral("老王饭店"));
    // QSettings takes an unquoted value with commas for a list of strings, yet the edit has to
    // show the text in one piece.
    EXPECT_EQ(edit(w, "kd_labedit_lieju")->text(), QStringLiteral("0,2,3")); // written by hand without quotes
    EXPECT_EQ(w.box_kd->currentText(), QStringLiteral("柜台"));
    EXPECT_EQ(w.box_cd->currentText(), QStringLiteral("请选择打印机")); // the stored name stays in force
    EXPECT_EQ(cd_printname, QStringLiteral("已拆除的打印机"));
    // "1" selects the kitchen profile and "0" the customer one. The stored printer is not among
    // the two on offer, and it is still the name handed to printing.
    EXPECT_EQ(w.printSettings(QStringLiteral("1")).printerName, QStringLiteral("已拆除的打印机"));
}

TEST_F(SettingsTest, SavingWritesTheFifteenEditsAndKeepsUnknownKeys)
{
    writeIni("[Other]\nmine=keep me\n[SettingEdit]\nretired=old\n");
    TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
    // Blanks at both ends and characters with a meaning in INI syntax; all of it must survive the
    // way to the file and back.
    const QString tricky = QStringLiteral("  王=记; \"小\"馆 #1  ");
    edit(w, "lab_shopname")->setText(tricky);
    // The blanks around a printer name are dropped on saving, unlike those in the shop name.
    w.box_kd->setCurrentText(QStringLiteral(" 柜台 "));
    w.btnAddClick();
    // Saving a second time must neither add keys nor alter what the first save wrote.
    w.btnAddClick();
    QSettings ini(inipath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("SettingEdit"));
    QStringList keys = ini.childKeys();
    ini.endGroup();
    keys.removeAll(QStringLiteral("retired"));
    EXPECT_EQ(keys.size(), 15);
    EXPECT_EQ(ini.value(QStringLiteral("Other/mine")).toString(), QStringLiteral("keep me"));
    EXPECT_EQ(ini.value(QStringLiteral("SettingEdit/retired")).toString(), QStringLiteral("old"));
    EXPECT_EQ(ini.value(QStringLiteral("SettingPrint/kd_printname")).toString(), QStringLiteral("柜台"));
    // A printer box left alone stores the prompt text itself as its value.
    EXPECT_EQ(ini.value(QStringLiteral("SettingPrint/cd_printname")).toString(), QStringLiteral("请选择打印机"));
    EXPECT_FALSE(iniText().contains(QStringLiteral("[Setting]"))); // boxes nobody clicked are never written

    TForm_setting again(&printers); // the next start reads back what was typed
    again.show();
    EXPECT_EQ(edit(again, "lab_shopname")->text(), tricky);
    EXPECT_EQ(kd_printname, QStringLiteral("柜台"));
}

// With a cashier signed in, the settings are refused by the save itself, whatever the window offers:
// the file keeps what it had, and a clicked box shows what the file says.
TEST_F(SettingsTest, OnlyAnOwnerSavesTheSettings)
{
    const TStaff owner = people::SaveStaff(programDb(), TStaff{0, QStringLiteral("boss"), QStringLiteral("老板"), TRole::Owner, true}, QStringLiteral("boss123"), QDateTime::currentDateTime());
    people::signIn(owner);
    const TStaff cashier = people::SaveStaff(programDb(), TStaff{0, QStringLiteral("cash"), QStringLiteral("小李"), TRole::Cashier, true}, QStringLiteral("cash123"), QDateTime::currentDateTime());
    people::signIn(cashier);
    writeIni("[SettingEdit]\nlab_shopname=老王饭店\n");
    TForm_setting w(&printers);
    w.setDatabase(&programDb());
    w.show();
    edit(w, "lab_shopname")->setText(QStringLiteral("别家"));
    w.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存失败: 当前账号（收银）无权修改系统设置"));
    QCheckBox *address = w.findChild<QCheckBox *>(QStringLiteral("box_xpisaddress"));
    const bool before = address->isChecked();
    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(address->isChecked(), before);
    EXPECT_EQ(iniText(), QStringLiteral("[SettingEdit]\nlab_shopname=老王饭店\n"));
    people::signOut();
}

TEST_F(SettingsTest, ABoxClickIsStoredAtOnce)
{
    {
        // The inner scope destroys the first window, so the second one can know of the click only
        // through the file.
        TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
        w.show();
        QTest::mouseClick(w.findChild<QCheckBox *>(QStringLiteral("box_xpisaddress")), Qt::LeftButton);
        EXPECT_FALSE(w.ticketSettings().xpisaddress);
    } // closed without saving
    TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
    EXPECT_FALSE(box(w, "box_xpisaddress"));
    EXPECT_TRUE(box(w, "box_xpistel"));
}

TEST_F(SettingsTest, TicketsUseTheValuesAsTheyStand)
{
    writeIni("[SettingPrint]\nkd_printname=柜台\n");
    TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
    edit(w, "kd_labedit_size")->setText(QStringLiteral("14"));
    // The customer printer stays 柜台 because a choice in the box counts only once saved, while the
    // size typed above applies right away.
    w.box_kd->setCurrentText(QStringLiteral("Kitchen")); // chosen but not saved
    const TPrintSettings p = w.printSettings(QStringLiteral("0"));
    EXPECT_EQ(p.size, QStringLiteral("14"));
    EXPECT_EQ(p.printerName, QStringLiteral("柜台"));
    EXPECT_EQ(w.print(QStringLiteral("[]"), QStringLiteral("0")), QStringLiteral("打印完成"));
    // No kitchen printer is stored, so the engine asks for one instead of printing.
    EXPECT_EQ(w.print(QStringLiteral("[]"), QStringLiteral("1")), QStringLiteral("请先设置打印机"));
}

} // namespace

namespace {

// The profiles the tickets print with come from config.ini in one place, the settings window's
// defaults where a key is absent, and follow the window while it is edited.
TEST_F(SettingsTest, TypedProfilesFromTheFileAndTheWindow)
{
    writeIni("[Setting]\nbox_autoprint=0\nBOX_XPISTEL=0\n[SettingEdit]\nlab_shopname=老王饭店\nlab_cwf=5.5\nkd_labedit_size=10\n"
             "[SettingPrint]\nkd_printname=柜台\n");
    TPrintConfig config;
    config.load();
    EXPECT_EQ(config.shop.ticket.shopname, QStringLiteral("老王饭店"));
    EXPECT_EQ(config.shop.ticket.zwhmc, QStringLiteral("桌位号："));
    EXPECT_FALSE(config.shop.autoprint);
    EXPECT_FALSE(config.shop.ticket.xpistel);
    EXPECT_TRUE(config.shop.ticket.xptitle);
    // The fee text 5.5 is held as whole cents, 550.
    EXPECT_EQ(config.shop.tableFee.cents(), 550);
    EXPECT_EQ(config.shop.tableFeeName, QStringLiteral("茶水费"));
    EXPECT_EQ(config.customer.printerName, QStringLiteral("柜台"));
    EXPECT_EQ(config.customer.size, QStringLiteral("10"));
    EXPECT_EQ(config.customer.lieju, QStringLiteral("0.00,3.10,4.20,5.30"));
    EXPECT_EQ(config.kitchen.lieju, QStringLiteral("0.00,3.10,4.20"));
    EXPECT_EQ(config.profile(QStringLiteral("1")).printerName, QString());

    TForm_setting w(&printers);
    w.show(); // the printer lists are filled on first show
    // From here on the window writes its changes into config, which is declared first and
    // therefore outlives it.
    w.setConfig(&config);
    edit(w, "lab_shopname")->setText(QStringLiteral("新店名")); // not saved yet
    w.findChild<QCheckBox *>(QStringLiteral("box_autoprint"))->setChecked(true);
    EXPECT_EQ(config.shop.ticket.shopname, QStringLiteral("新店名"));
    EXPECT_TRUE(config.shop.autoprint);
}

} // namespace
