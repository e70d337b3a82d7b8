/*
 * Edits the web service's settings, lists the addresses for the kitchen screens and draws the
 * tables' codes into a PDF. The widgets exist only once build() has run, and reload() fills them
 * from the stored settings. save() checks the raw texts, stores the settings, calls onSaved so
 * that the owner can start or stop the service, and only then looks at the service to report the
 * outcome. FService may be null or not running; links for the kitchen key and the codes then use
 * the base address of the stored settings.
 */
#include "web/scan_window.h"

#include "common/notice.h"
#include "common/number_pad.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "common/touch_controls.h"
#include "data/database.h"
#include "platform/platform.h"
#include "printing/kitchen_stations.h"
#include "table/menu_service.h"
#include "table/table_code_dialog.h"
#include "web/scan_codes.h"
#include "web/web_link.h"
#include "web/web_server.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// Only the window itself is set up here. The widget pointers stay null until build(), which is
// what reload() tests for.
TForm_scan::TForm_scan(TDatabase &db, TWebService *service, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db),
      FService(service)
{
    setObjectName(QStringLiteral("Form_scan"));
    setWindowTitle(QStringLiteral("扫码点餐与厨房显示"));
    resize(720, 600);
    fitToScreen(this);
}

void TForm_scan::build()
{
    const bool touch = touchLayout();
    auto *layout = new QVBoxLayout(this);
    // Each call appends to the layout, so the order of the calls below is the order on the screen.
    const auto check = [&](const char *name, const QString &text) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        if (touch)
            largeTick(b);
        layout->addWidget(b);
        return b;
    };
    boxScan = check("box_scan", QStringLiteral("扫码点餐：顾客用手机扫桌上的二维码点菜"));
    boxKitchen = check("box_kitchen", QStringLiteral("厨房显示：厨房的屏幕在浏览器中看待出的菜，点一下即出菜"));
    boxAutoAccept = check("box_autoaccept", QStringLiteral("顾客提交后自动接单（不勾选时由服务员确认）"));
    boxServe = check("box_serve", QStringLiteral("由本机提供服务（多台收银机共用一个服务器数据库时，只在一台上勾选）"));

    auto *form = new QFormLayout;
    const auto edit = [&](const char *name, const QString &caption, const QString &hint) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(hint);
        if (touch)
            fingertipSized(e);
        form->addRow(caption, e);
        return e;
    };
    edtAddress = edit("edtAddress", QStringLiteral("监听地址："), QStringLiteral("留空：本机所有地址"));
    edtPort = edit("edtPort", QStringLiteral("端口："), QStringLiteral("8088"));
    attachNumberPad(edtPort, {QStringLiteral("端口"),
                              0,
                              [](const QString &t) {
                                  // toInt() gives 0 for text that is not a number, so an empty
                                  // entry is refused together with 0 and 65536, while 8088 gives
                                  // the empty text that means no objection.
                                  return t.toInt() > 0 && t.toInt() < 65536 ? QString() : QStringLiteral("端口应为1到65535");
                              },
                              {}});
    edtCodeHost = edit("edtCodeHost", QStringLiteral("二维码地址："), QStringLiteral("留空：本机在店内网络的地址"));
    edtKitchenAllow = edit("edtKitchenAllow", QStringLiteral("厨房屏幕地址："),
                           QStringLiteral("如 192.168.1.50, 192.168.1.51（其他设备需厨房密钥）"));
    layout->addLayout(form);

    labState = new QLabel(this);
    labState->setObjectName(QStringLiteral("labState"));
    labState->setWordWrap(true);
    labState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(labState);
    labKitchen = new QLabel(this);
    labKitchen->setObjectName(QStringLiteral("labKitchen"));
    labKitchen->setWordWrap(true);
    labKitchen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch factor gives this label the spare height, since it holds a line for each
    // station.
    layout->addWidget(labKitchen, 1);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        if (touch)
            fingertipSized(b);
        buttons->addWidget(b);
        return b;
    };
    btnSave = button("btnSave", QStringLiteral("保存并启用"));
    btnKitchenKey = button("btnKitchenKey", QStringLiteral("生成厨房密钥"));
    btnCodes = button("btnCodes", QStringLiteral("生成桌位二维码（A4）"));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnKitchenKey, &QPushButton::clicked, this, &TForm_scan::newKitchenKey);
    connect(btnCodes, &QPushButton::clicked, this, &TForm_scan::codesSheet);
    // save() can build the window without showing it. Without this the empty fields would be
    // written over the stored settings.
    reload();
}

void TForm_scan::showEvent(QShowEvent *event)
{
    // The base class goes first, because reload() does nothing before the widgets exist. Reloading
    // on each show also replaces unsaved edits with the stored settings.
    TBuiltOnFirstShow<QWidget>::showEvent(event);
    reload();
}

void TForm_scan::reload()
{
    if (!boxScan)
        return;
    const TWebSettings s = TWebSettings::Load();
    boxScan->setChecked(s.scan);
    boxKitchen->setChecked(s.kitchen);
    boxServe->setChecked(s.serve);
    boxAutoAccept->setChecked(s.autoAccept);
    edtAddress->setText(s.address);
    edtPort->setText(QString::number(s.port));
    edtCodeHost->setText(s.codeHost);
    edtKitchenAllow->setText(s.kitchenAllowed.join(QStringLiteral(", ")));
    showState();
}

TWebSettings TForm_scan::fields() const
{
    // Starts from the stored settings, so that values with no field in this window survive a save.
    TWebSettings s = TWebSettings::Load();
    s.scan = boxScan->isChecked();
    s.kitchen = boxKitchen->isChecked();
    s.serve = boxServe->isChecked();
    s.autoAccept = boxAutoAccept->isChecked();
    s.address = edtAddress->text().trimmed();
    // Text that is not a number becomes 0 here, and the cast would wrap a larger one (65537
    // becomes 1). That is why save() hands the raw text to Refusal() before it calls fields().
    s.port = static_cast<quint16>(edtPort->text().trimmed().toInt());
    s.codeHost = edtCodeHost->text().trimmed();
    s.kitchenAllowed = TWebSettings::AddressList(edtKitchenAllow->text());
    return s;
}

bool TForm_scan::save()
{
    ensureBuilt();
    if (const QString refused =
            TWebSettings::Refusal(edtAddress->text(), edtPort->text(), edtCodeHost->text(), edtKitchenAllow->text());
        !refused.isEmpty()) {
        laybox(refused, this);
        return false;
    }
    if (!fields().Save()) {
        laybox(QStringLiteral("设置无法写入 config.ini"), this);
        return false;
    }
    if (onSaved)
        onSaved();
    showState();
    // Has to come after onSaved(), which is where the service gets started. Settings that want no
    // service count as a success; if they do want one, a null or stopped FService makes save()
    // return false although the settings are already stored.
    const bool ok = !fields().wanted() || (FService && FService->running());
    laymsg(ok ? QStringLiteral("已保存") : QStringLiteral("已保存，但服务未能启动"), 3, this);
    return ok;
}

void TForm_scan::showState()
{
    // The stored settings decide what is shown, so a box ticked but not yet saved does not change
    // the text.
    const TWebSettings s = TWebSettings::Load();
    if (FService && FService->running()) {
        labState->setText(QStringLiteral("服务运行中：%1").arg(FService->baseUrl()));
        QStringList kitchens;
        if (s.kitchen) {
            kitchens << QStringLiteral("厨房屏幕在浏览器中打开（不在厨房屏幕地址中的设备，地址中再加上 key=厨房密钥）：");
            kitchens << QStringLiteral("全部档口  %1/kitchen").arg(FService->baseUrl());
            kitchens << QStringLiteral("厨房  %1/kitchen?station=0").arg(FService->baseUrl());
            // If the stations cannot be read, the addresses added above are still listed.
            try {
                for (const TStation &st : kitchen::Stations(FDatabase))
                    kitchens << QStringLiteral("%1  %2/kitchen?station=%3").arg(st.title, FService->baseUrl()).arg(st.id);
            } catch (const EDatabaseError &) {
            }
        }
        labKitchen->setText(kitchens.join(QLatin1Char('\n')));
    } else {
        labState->setText(s.wanted() ? QStringLiteral("服务未启动（请检查端口是否被占用），保存后再试")
                                     : QStringLiteral("服务未启用"));
        labKitchen->clear();
    }
}

void TForm_scan::newKitchenKey()
{
    // Asked beforehand because NewKitchenKey() replaces the stored hash at once, and the old key
    // cannot be brought back from it.
    if (!askOkCancel(this, QStringLiteral("生成新的厨房密钥后，使用旧密钥的厨房屏幕需要换用新地址。继续吗？")))
        return;
    try {
        const QString key = scancodes::NewKitchenKey(FDatabase);
        // Shown this once: only its hash is kept.
        const QString base = FService && FService->running() ? FService->baseUrl() : TWebSettings::Load().baseUrl();
        // The key appears twice, alone and within the link. It is URL-safe base64, so it needs no
        // escaping there.
        laybox(QStringLiteral("新的厨房密钥（只显示这一次，请记下）：\n%1\n\n厨房屏幕打开：\n%2/kitchen?key=%1").arg(key, base),
               this);
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("厨房密钥无法保存：") + e.message(), this);
    }
}

bool TForm_scan::writeCodesSheet(const QString &path, QString *error)
{
    // Looked up before the database and the file are touched, so a till without the module leaves
    // no PDF behind.
    const TWebLink *link = weblink::link();
    if (!link) {
        if (error)
            *error = weblink::missing();
        return false;
    }
    QList<TFloorDesk> desks;
    try {
        desks = menuservice::LoadFloorDesks(FDatabase, 0);
    } catch (const EDatabaseError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    const QString base = FService && FService->running() ? FService->baseUrl() : TWebSettings::Load().baseUrl();
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Everything below is measured in dots, so this figure and the 300 in dotsPerMm have to change
    // together.
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("扫码点餐二维码"));
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    // Three across, four down: each code 50 mm with the table's name above it.
    const double dotsPerMm = 300 / 25.4;
    const QRectF page = QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
    // The writer's width and height leave out the page margins, so the cells share the printable
    // area. At 300 / 25.4, about 11.8 dots per mm, the side of 50 mm is about 591 dots.
    const double cellW = page.width() / 3, cellH = page.height() / 4, side = 50 * dotsPerMm;
    QFont name(QStringLiteral("Noto Sans CJK SC"));
    name.setPixelSize(static_cast<int>(6 * dotsPerMm));
    name.setBold(true);
    QFont small(QStringLiteral("Noto Sans CJK SC"));
    small.setPixelSize(static_cast<int>(3.5 * dotsPerMm));
    for (int i = 0; i < desks.size(); ++i) {
        if (i > 0 && i % 12 == 0)
            pdf.newPage();
        // The place on a page of twelve. For i = 16 it is 4, which gives column 4 % 3 = 1 and, by
        // integer division, row 4 / 3 = 1 of the second page.
        const int at = i % 12;
        const QRectF cell(page.left() + (at % 3) * cellW, page.top() + (at / 3) * cellH, cellW, cellH);
        QString token;
        try {
            // Signs the table's current generation, and creates the shop's signing key if there is
            // none yet.
            token = scancodes::TableToken(FDatabase, desks[i].id);
        } catch (const EDatabaseError &e) {
            p.end();
            if (error)
                *error = e.message();
            return false;
        }
        p.setFont(name);
        p.setPen(Qt::black);
        // Measured from the top of the cell, the name takes 4 to 13 mm, the code 14 to 64 mm and
        // the caption 65 to 71 mm. A quarter of A4's 297 mm is about 74 mm before margins, so
        // there is little room for a larger code.
        p.drawText(QRectF(cell.left(), cell.top() + 4 * dotsPerMm, cell.width(), 9 * dotsPerMm), Qt::AlignCenter, desks[i].title);
        const QRectF square(cell.center().x() - side / 2, cell.top() + 14 * dotsPerMm, side, side);
        TTableCodeDialog::paintCode(p, square, tableCodeUrl(base, desks[i].id, token));
        p.setFont(small);
        p.drawText(QRectF(cell.left(), square.bottom() + 1 * dotsPerMm, cell.width(), 6 * dotsPerMm), Qt::AlignCenter,
                   QStringLiteral("手机扫码点餐"));
    }
    // The first page exists from begin() on, so a shop without tables gets one page that says so.
    if (desks.isEmpty())
        p.drawText(page, Qt::AlignCenter, QStringLiteral("还没有桌位"));
    p.end();
    return true;
}

void TForm_scan::codesSheet()
{
    // The name is fixed, so a new sheet takes the place of the one before.
    const QString path = softpath + QStringLiteral("扫码点餐二维码.pdf");
    QString error;
    if (!writeCodesSheet(path, &error)) {
        laybox(QStringLiteral("二维码未能生成：") + error, this);
        return;
    }
    // Each table's code changes when the table is settled or cleared: the sheet is for the start
    // of the day, and a table's new code is shown in its own window (本桌二维码).
    laymsg(QStringLiteral("已生成 %1（桌位结账或清台后该桌二维码更换）").arg(path), 8, this);
    platform::openUrl(path);
}
