/*
 * Builds the shop's settings window, fills it from the ini file and the installed printers, and
 * hands its current values to ticket printing. build() makes the controls, FormCreate() loads
 * them, and setConfig() ties later changes to syncConfig(), which copies the window into the
 * shared TPrintConfig. Check boxes made by checkBox() save themselves on a click, while edits,
 * paper widths and printer names wait for btnAddClick(). Printing takes the printer from
 * kd_printname and cd_printname, not from the drop-downs, so a newly typed printer counts only
 * after a successful save.
 */
#include "printing/settings_window.h"

#include "common/number_pad.h"

#include "people/admin_service.h"
#include "common/message_error.h"
#include "data/program_database.h"
#include "data/database.h"

#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "printing/stations_window.h"
#include "common/paths.h"
#include "printing/escpos.h"
#include "printing/print_config.h"
#include "platform/raw_printer.h"
#include "platform/print_surface.h"
#include "data/settings_file.h"
#include "printing/settings_store.h"
#include "common/widget_helpers.h"
#include "common/screen_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// First entry of both printer lists; it stays selected while the saved name is neither an
// installed queue nor a raw printer address.
const QString kChoosePrinter = QStringLiteral("请选择打印机");
}

TForm_setting::TForm_setting(TPrintSurface *surface, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), FSurface(surface)
{
    setObjectName(QStringLiteral("Form_setting"));
    setWindowTitle(QStringLiteral("系统设置"));
    setFont(installedFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(859, 496);
    fitToScreen(this);
}

// The controls are made, and loaded from config.ini, when the window is first shown or used.
void TForm_setting::build()
{

    // In creation order: the order in which the edits are saved.
    ::labelledEdit(this, "lab_shopname", QStringLiteral("店铺名称："), QRect(120, 10, 220, 21), QString(), 100);
    ::labelledEdit(this, "lab_title", QStringLiteral("小票名称："), QRect(120, 50, 220, 21), QString(), 100);
    ::labelledEdit(this, "lab_tel", QStringLiteral("联系电话："), QRect(432, 56, 220, 21), QString(), 100);
    ::labelledEdit(this, "lab_address", QStringLiteral("店铺地址："), QRect(120, 90, 697, 21), QString(), 100);
    ::labelledEdit(this, "lab_cwf", QStringLiteral("桌位费："), QRect(120, 130, 129, 21), QStringLiteral("0"), 100);
    (new QLabel(QStringLiteral("元/人"), this))->move(260, 133);
    ::labelledEdit(this, "lab_cwfname", QStringLiteral("桌位费名称："), QRect(432, 130, 220, 21), QStringLiteral("茶水费"), 100);
    ::labelledEdit(this, "lab_zwhmc", QStringLiteral("打印的桌位号名："), QRect(120, 170, 220, 21), QStringLiteral("桌位号："), 110);

    auto combo = [this](const char *name, const QString &caption, int left, int labelLeft) {
        auto *b = new QComboBox(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setEditable(true);
        b->setGeometry(left, 210, 220, 21);
        auto *l = new QLabel(caption, this);
        l->move(labelLeft, 214);
        return b;
    };
    box_kd = combo("box_kd", QStringLiteral("客打打印机："), 120, 45);
    box_cd = combo("box_cd", QStringLiteral("厨打打印机："), 432, 358);
    // A printer is a CUPS queue or a raw receipt printer typed as its address
    // ("网络/USB 小票机": escpos://192.168.1.50:9100, escpos:/dev/usb/lp0).
    for (QComboBox *b : {box_kd, box_cd})
        b->setToolTip(QStringLiteral("选择打印机，或输入网络/USB 小票机地址：escpos://192.168.1.50:9100、escpos:/dev/usb/lp0"));
    // The item data carries the width in millimetres, 0 for the printer's own default. That number
    // is what gets saved and looked up again on loading, so captions can change without touching
    // stored settings. The label sits 70 pixels left of the box: 432 puts it at 362.
    auto paper = [this](const char *name, const QString &caption, int left) {
        auto *b = new QComboBox(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(left, 170, 100, 21);
        b->addItem(QStringLiteral("打印机默认"), 0);
        b->addItem(QStringLiteral("58mm"), 58);
        b->addItem(QStringLiteral("80mm"), 80);
        (new QLabel(caption, this))->move(left - 70, 174);
        return b;
    };
    // 不查询状态: a raw printer that answers no status (some serial ones); its tickets are then
    // "sent", never "printed".
    for (const auto &[name, left] : {std::pair{"kd_nostatus", 120}, std::pair{"cd_nostatus", 432}}) {
        QCheckBox *b = checkBox(this, name, QStringLiteral("不查询状态"), QRect(left, 233, 100, 15));
        // checkBox() starts every box ticked, so this one is cleared before FormCreate() reads the
        // file. Without a stored key the printer is therefore asked for its status. The names must
        // keep the kd_ and cd_ prefixes from which printSettings() puts them together.
        b->setChecked(false);
        b->setToolTip(QStringLiteral("打印机不回报状态（部分串口小票机）时勾选：小票只算“已发送”，不算“已打印”"));
    }
    box_kd_paper = paper("kd_paper", QStringLiteral("客打纸宽："), 432);
    box_cd_paper = paper("cd_paper", QStringLiteral("厨打纸宽："), 622);

    auto *button1 = new QPushButton(QStringLiteral("客打打印测试"), this);
    button1->setObjectName(QStringLiteral("Button1"));
    button1->setGeometry(728, 231, 89, 25);
    connect(button1, &QPushButton::clicked, this, &TForm_setting::Button1Click);

    auto *group1 = new QGroupBox(QStringLiteral("客打打印设置"), this);
    group1->setObjectName(QStringLiteral("GroupBox1"));
    group1->setGeometry(24, 248, 793, 58);
    ::labelledEdit(group1, "kd_labedit_top", QStringLiteral("顶部距离："), QRect(72, 23, 49, 21), QStringLiteral("0.5"), 66);
    ::labelledEdit(group1, "kd_labedit_hg", QStringLiteral("行间距离："), QRect(232, 23, 49, 21), QStringLiteral("0.5"), 66);
    ::labelledEdit(group1, "kd_labedit_size", QStringLiteral("字体大小："), QRect(392, 23, 49, 21), QStringLiteral("12"), 66);
    ::labelledEdit(group1, "kd_labedit_lieju", QStringLiteral("列间距离："), QRect(550, 23, 227, 21), QStringLiteral("0.00,3.10,4.20,5.30"), 66);
    // The button ends at y = 231 + 25 = 256 but the group starts at 248, and the group was created
    // later and so lies above it. Raising the button keeps its lowest 8 pixels visible and
    // clickable.
    button1->raise();

    auto *button2 = new QPushButton(QStringLiteral("厨打打印测试"), this);
    button2->setObjectName(QStringLiteral("Button2"));
    button2->setGeometry(728, 303, 89, 25);
    connect(button2, &QPushButton::clicked, this, &TForm_setting::Button2Click);
    // The kitchen stations and their printers, in a window of their own.
    auto *stations = new QPushButton(QStringLiteral("出品档口…"), this);
    stations->setObjectName(QStringLiteral("btnStations"));
    stations->setGeometry(628, 303, 95, 25);
    connect(stations, &QPushButton::clicked, this, [this] {
        // The stations window holds a reference to the connection, so it can't be made without
        // one, and the click then does nothing.
        if (!FDatabase)
            return;
        // Made once and shown again afterwards. It has both a Qt parent and a unique_ptr: the
        // member is destroyed before the QWidget base deletes its children, and a destroyed child
        // leaves its parent's list, so it is deleted once.
        if (!FStations)
            FStations = std::make_unique<TForm_stations>(*FDatabase, FSurface, this);
        showCentredOn(FStations.get(), this);
    });

    auto *scan = new QPushButton(QStringLiteral("扫码点餐…"), this);
    scan->setObjectName(QStringLiteral("btnScanSettings"));
    scan->setGeometry(528, 303, 95, 25);
    connect(scan, &QPushButton::clicked, this, [this] {
        if (onScanSettings)
            onScanSettings();
    });

    auto *group2 = new QGroupBox(QStringLiteral("厨打打印设置"), this);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    group2->setGeometry(24, 320, 793, 58);
    ::labelledEdit(group2, "cd_labedit_top", QStringLiteral("顶部距离："), QRect(72, 23, 49, 21), QStringLiteral("0.5"), 66);
    ::labelledEdit(group2, "cd_labedit_hg", QStringLiteral("行间距离："), QRect(232, 23, 49, 21), QStringLiteral("0.5"), 66);
    ::labelledEdit(group2, "cd_labedit_size", QStringLiteral("字体大小："), QRect(392, 23, 49, 21), QStringLiteral("12"), 66);
    ::labelledEdit(group2, "cd_labedit_lieju", QStringLiteral("列间距离："), QRect(550, 23, 227, 21), QStringLiteral("0.00,3.10,4.20"), 66);
    // Same overlap as with the first test button: 303 + 25 = 328 reaches past this group's top at
    // 320.
    button2->raise();

    // What the tickets show, and what a settlement does: each in a group of its own.
    auto *content = new QGroupBox(QStringLiteral("小票内容"), this);
    content->setObjectName(QStringLiteral("GroupBoxContent"));
    content->setGeometry(24, 384, 500, 50);
    checkBox(content, "box_xptitle", QStringLiteral("打印小票名称"), QRect(16, 22, 110, 17));
    checkBox(content, "box_xpiscenter", QStringLiteral("小票名称居中"), QRect(136, 22, 110, 17));
    checkBox(content, "box_xpisaddress", QStringLiteral("打印地址"), QRect(256, 22, 100, 17));
    checkBox(content, "box_xpistel", QStringLiteral("打印电话"), QRect(366, 22, 100, 17));
    auto *settlement = new QGroupBox(QStringLiteral("结算"), this);
    settlement->setObjectName(QStringLiteral("GroupBoxSettlement"));
    settlement->setGeometry(536, 384, 281, 50);
    checkBox(settlement, "box_autoprint", QStringLiteral("结算时自动打印小票"), QRect(16, 22, 135, 17));
    checkBox(settlement, "box_drawer", QStringLiteral("结算时打开钱箱"), QRect(158, 22, 115, 17))->setChecked(false);

    // 下单: each station's ticket of the new lines; unset, on when the shop has stations.
    QCheckBox *kitchenAuto = checkBox(this, "box_kitchenauto", QStringLiteral("下单时按档口自动打印厨房单"), QRect(24, 476, 250, 17));
    // Tied to clicked rather than toggled, because fillPrinterLists() also sets this box to a
    // suggestion, and that must not count as the user's choice.
    connect(kitchenAuto, &QCheckBox::clicked, this, [this](bool on) {
        if (FConfig)
            FConfig->shop.kitchenAuto = on; // chosen: no longer as the stations suggest
    });

    // 界面: the touch layout (fingertip controls, on-screen keypads) or the mouse and keyboard. The
    // windows are built for one of them, so the choice takes effect at the next start.
    QCheckBox *touch = checkBox(this, "box_touch", QStringLiteral("界面：触摸屏（不勾选为鼠标键盘）"), QRect(24, 456, 250, 17));
    // Starts from the layout now running; FormCreate() below replaces it with the stored choice if
    // the file has one.
    touch->setChecked(touchLayout());
    connect(touch, &QCheckBox::clicked, this, [this](bool on) {
        laymsg(on ? QStringLiteral("保存后重新启动点餐系统，界面切换为触摸屏") : QStringLiteral("保存后重新启动点餐系统，界面切换为鼠标键盘"), 0, this);
    });

    QPushButton *save = flatButton(this, QStringLiteral("提交保存"), QRect(354, 446, 202, 38), QColor(30, 159, 255));
    save->setObjectName(QStringLiteral("btnAdd"));
    connect(save, &QPushButton::clicked, this, &TForm_setting::btnAddClick);

    // Runs after all controls exist, because the loaders find them by object name, and before
    // setConfig(), so that on a first build filling the window does not run syncConfig() once for
    // each loaded value.
    FormCreate();
    if (FConfig)
        setConfig(FConfig);
}

// A new box is ticked, so an option whose key is missing from the file counts as on unless the
// caller clears it. The object name is also the ini key, in the section "Setting" that
// FormCreate() reads; renaming a box loses its stored value. The parent may be a group, since the
// lookup in setconfig() searches the whole window below it.
QCheckBox *TForm_setting::checkBox(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(geometry);
    b->setChecked(true);
    // Only a user's click is stored, at once; loading changes nothing in the file.
    connect(b, &QCheckBox::clicked, this, [this, b](bool on) {
        if (const QString refused = setconfig(database(), b->objectName(), QStringLiteral("Setting"), this); !refused.isEmpty()) {
            // Keeps the toggled signal from going out while the box is put back.
            const QSignalBlocker quiet(b);
            b->setChecked(!on); // not kept: the box shows what the file says
            laymsg(QStringLiteral("保存失败: ") + refused, 0, this);
        }
    });
    return b;
}

void TForm_setting::setConfig(TPrintConfig *config)
{
    FConfig = config;
    if (!built())
        return; // the profiles were read from the same file; the window joins them when it is made
    // UniqueConnection makes repeated calls harmless: a pair already connected is not connected
    // twice. It works only with member function slots, so syncConfig() can't become a lambda here.
    // The search also finds the edits inside the two editable printer boxes; typing there runs
    // syncConfig() too, but changes no printer, as printSettings() uses the saved names.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        connect(e, &QLineEdit::textChanged, this, &TForm_setting::syncConfig, Qt::UniqueConnection);
    for (QCheckBox *b : findChildren<QCheckBox *>())
        connect(b, &QCheckBox::toggled, this, &TForm_setting::syncConfig, Qt::UniqueConnection);
    // Connecting copies nothing by itself, so the profiles get the window's present values here.
    syncConfig();
}

void TForm_setting::syncConfig()
{
    if (!FConfig)
        return;
    // Everything is copied on each change, so no handler needs to know which control changed.
    // shop.kitchenAuto is not among the copied values: its box may only show a suggestion made
    // from the stations, and a click alone makes it a choice.
    FConfig->shop.ticket = ticketSettings();
    FConfig->shop.autoprint = autoprint();
    // Text that does not parse gives a default TMoney instead of keeping the last valid fee, and
    // this also happens halfway through typing, since each keystroke comes through here.
    FConfig->shop.tableFee = TMoney::parse(edit("lab_cwf")).value_or(TMoney());
    FConfig->shop.tableFeeName = edit("lab_cwfname");
    FConfig->shop.openDrawer = checked("box_drawer");
    FConfig->customer = printSettings(QStringLiteral("0"));
    FConfig->kitchen = printSettings(QStringLiteral("1"));
}

void TForm_setting::FormCreate()
{
    // The section names here must stay the same as those used for saving: "Setting" in checkBox(),
    // "SettingEdit" and "SettingPrint" in btnAddClick().
    GetCheckBoxStat(QStringLiteral("Setting"), this);
    GetEditStat(QStringLiteral("SettingEdit"), this);
    // The saved names must be loaded before the lists are filled, because fillPrinterLists()
    // selects by them. Clearing the flag makes the next show fill the lists; a window already on
    // screen gets no such show, so it is filled at once.
    loadPrinterNames();
    FPrintersListed = false;
    if (isVisible())
        fillPrinterLists();
    const TIniFile ini(inipath);
    for (QComboBox *b : {box_kd_paper, box_cd_paper}) {
        // A missing key or text that is no number gives 0, the printer's default. findData()
        // returns -1 for a width not offered, and max() turns that into the first entry: "80"
        // selects index 2, while "72" falls back to index 0.
        const int mm = ini.value(QStringLiteral("SettingPrint"), b->objectName()).value_or(QStringLiteral("0")).toInt();
        b->setCurrentIndex(std::max(0, b->findData(mm)));
    }
}

// The printers installed are asked for when the window first shows, not at start.
void TForm_setting::setVisible(bool visible)
{
    // Building comes first because fillPrinterLists() uses box_kd and box_cd, which are null until
    // then.
    if (visible)
        ensureBuilt();
    // Later shows skip this, so a printer installed while the program runs is not listed until
    // FormCreate() clears the flag.
    if (visible && !FPrintersListed)
        fillPrinterLists();
    TBuiltOnFirstShow<QWidget>::setVisible(visible);
}

void TForm_setting::fillPrinterLists()
{
    FPrintersListed = true;
    // With no stored key, the box shows whether the shop has stations. The value is set by
    // program, which emits no clicked signal, so the suggestion is neither written to the file nor
    // put into FConfig as a choice. A database error counts as having no stations; without a
    // connection the box stays as it was loaded.
    if (auto *kitchenAuto = findChild<QCheckBox *>(QStringLiteral("box_kitchenauto")); kitchenAuto && FDatabase
        && !TIniFile(inipath).value(QStringLiteral("Setting"), QStringLiteral("box_kitchenauto"))) {
        try {
            kitchenAuto->setChecked(!kitchen::Stations(*FDatabase).isEmpty()); // not chosen yet: as the program prints
        } catch (const EDatabaseError &) {
            kitchenAuto->setChecked(false);
        }
    }
    const QStringList installed = FSurface ? FSurface->printers() : QStringList();
    for (QComboBox *box : {box_kd, box_cd}) {
        box->clear();
        box->addItem(kChoosePrinter);
        box->addItems(installed);
        box->setCurrentText(kChoosePrinter);
    }
    // A saved queue that is no longer installed leaves the list on its first entry, while
    // kd_printname itself keeps the old name. A raw printer address is never among the installed
    // queues, so it is recognised by its form instead.
    if (installed.contains(kd_printname) || IsRawPrinter(kd_printname))
        box_kd->setCurrentText(kd_printname);
    if (installed.contains(cd_printname) || IsRawPrinter(cd_printname))
        box_cd->setCurrentText(cd_printname);
}

// Building on demand changes the window, hence the const_cast; it lets the const readers work
// before the window was ever shown. An unknown name gives empty text rather than an error, so a
// misspelt one shows up only as a blank value.
QString TForm_setting::edit(const char *name) const
{
    const_cast<TForm_setting *>(this)->ensureBuilt();
    auto *e = findChild<QLineEdit *>(QString::fromUtf8(name));
    return e ? e->text() : QString();
}

// An unknown name reads as unticked.
bool TForm_setting::checked(const char *name) const
{
    const_cast<TForm_setting *>(this)->ensureBuilt();
    auto *b = findChild<QCheckBox *>(QString::fromUtf8(name));
    return b && b->isChecked();
}

TTicketSettings TForm_setting::ticketSettings() const
{
    const_cast<TForm_setting *>(this)->ensureBuilt();
    TTicketSettings s;
    s.shopname = edit("lab_shopname");
    s.title = edit("lab_title");
    s.zwhmc = edit("lab_zwhmc");
    s.address = edit("lab_address");
    s.tel = edit("lab_tel");
    s.xptitle = checked("box_xptitle");
    s.xpiscenter = checked("box_xpiscenter");
    s.xpisaddress = checked("box_xpisaddress");
    s.xpistel = checked("box_xpistel");
    return s;
}

// Only "1" means kitchen. It sets the prefix of all the names looked up: "1" gives "cd_", hence
// "cd_labedit_top", box_cd_paper and "cd_nostatus", while "0" gives the kd_ set. Distances and
// font size are passed on as the text typed, without a check here.
TPrintSettings TForm_setting::printSettings(const QString &kind) const
{
    const_cast<TForm_setting *>(this)->ensureBuilt();
    const bool kitchen = kind == QStringLiteral("1");
    const QByteArray p = kitchen ? "cd_" : "kd_";
    // The values are matched to the members of TPrintSettings by position, so their order here
    // must follow the struct.
    return TPrintSettings{kitchen ? cd_printname : kd_printname, edit(p + "labedit_top"), edit(p + "labedit_hg"),
                          edit(p + "labedit_size"), edit(p + "labedit_lieju"), (kitchen ? box_cd_paper : box_kd_paper)->currentData().toInt(),
                          checked(p + "nostatus")};
}

bool TForm_setting::autoprint() const
{
    return checked("box_autoprint");
}

QString TForm_setting::print(const QString &layout, const QString &kind)
{
    return PrintLayoutOn(FSurface, printSettings(kind), layout);
}

// Defined here, where TForm_stations and TDatabase are complete types, as their unique_ptr members
// need for deletion.
TForm_setting::~TForm_setting() = default;

// The connection given by setDatabase() goes first. Otherwise one is opened at the first save and
// kept until the window is destroyed, so later saves reuse it.
TDatabase &TForm_setting::database()
{
    if (FDatabase)
        return *FDatabase;
    if (!FOwnDatabase)
        FOwnDatabase = OpenProgramDatabase();
    return *FOwnDatabase;
}

// Two saves follow each other, the edits first and then the printers. If the second is refused,
// the edits are already stored, but the printer names in use change only when both have succeeded.
void TForm_setting::btnAddClick()
{
    ensureBuilt();
    if (const QString refused = SaveAllEditsToIni(database(), QStringLiteral("SettingEdit"), this); !refused.isEmpty()) {
        laymsg(QStringLiteral("保存失败: ") + refused, 0, this);
        return;
    }
    QList<QPair<QString, QString>> printers;
    for (QComboBox *b : {box_kd_paper, box_cd_paper})
        printers << qMakePair(b->objectName(), QString::number(b->currentData().toInt()));
    // Surrounding spaces are cut because the saved name is later compared exactly with the
    // installed queues.
    printers << qMakePair(QStringLiteral("kd_printname"), box_kd->currentText().trimmed())
             << qMakePair(QStringLiteral("cd_printname"), box_cd->currentText().trimmed());
    try {
        admin::SaveSettings(database(), QStringLiteral("SettingPrint"), printers);
    } catch (const EMessageError &e) {
        laymsg(QStringLiteral("保存失败: ") + e.message(), 0, this);
        return;
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("保存失败: ") + e.message(), 0, this);
        return;
    }
    // Both names must be set before syncConfig(), which reads them through printSettings(); the
    // other way round, the profiles would keep the old printers.
    cd_printname = box_cd->currentText().trimmed();
    kd_printname = box_kd->currentText().trimmed();
    syncConfig(); // the saved printer names
    laymsg(QStringLiteral("保存成功"), 0, this);
}

// build() runs inside the try, so a failure while putting the ticket together comes back as status
// text just like one while printing.
QString TForm_setting::printStatus(const std::function<QString()> &build, const QString &kind)
{
    try {
        return print(build(), kind);
    } catch (const std::exception &e) {
        return QStringLiteral("打印失败: ") + QString::fromUtf8(e.what());
    }
}

void TForm_setting::printAndTell(const std::function<QString()> &build, const QString &kind, QWidget *over)
{
    const QString status = printStatus(build, kind);
    // Success stays silent. A ticket that was only sent gets "测试页" in front of its status; other
    // statuses, including the failure text from printStatus(), are shown unchanged.
    if (status != kPrintDone)
        laymsg(status == kPrintSent ? QStringLiteral("测试页") + status : status, 0, over);
}

void TForm_setting::Button1Click()
{
    ensureBuilt();
    // The settings are read inside the lambda, and so within the try of printStatus(). The test
    // page shows shop texts not yet saved, but goes to the saved printer.
    printAndTell([this] { return BuildCustomerTestTicket(ticketSettings(), nowLocal()); }, QStringLiteral("0"), this);
}

void TForm_setting::Button2Click()
{
    ensureBuilt();
    // This layout takes only the time; the shop texts play no part in it.
    printAndTell([] { return BuildKitchenTestTicket(nowLocal()); }, QStringLiteral("1"), this);
}
