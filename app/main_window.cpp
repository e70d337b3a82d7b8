#include "common/widget_helpers.h"
#include "app/main_window.h"
#include "platform/platform.h"
#include "platform/program_door.h"

#include "people/admin_service.h"
#include "common/message_error.h"

#include "data/query_builder.h"
#include "table/menu_service.h"
#include "data/backup.h"
#include "data/schema.h"
#include "common/category_strip.h"
#include "common/change_notifier.h"
#include "app/table_card.h"
#include "common/elided_label.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "data/program_database.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "data/settings_file.h"
#include "app/startup.h"
#include "app/data_opening.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QChildEvent>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const int kClientWidth = 1293;
const int kClientHeight = 741;
const int kItemSize = 120;
const char *const kTagProperty = "tag";

int tagOf(const QObject *o)
{
    return o ? o->property(kTagProperty).toInt() : 0;
}

QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment align, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(align);
    l->setGeometry(geometry);
    l->setAutoFillBackground(false);
    return l;
}

void setCategoryLabelSelected(QLabel *l, bool selected)
{
    l->setFont(boldened(l->font(), selected));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, selected ? QColor(255, 0, 0) : QColor(0, 0, 0));
    l->setPalette(p);
}
} // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// Makes room for the sample-data entry, whose caption is drawn at 10 pt; on the touch screen every
// entry of the menu, its menus and its arrow for the entries that do not fit are a fingertip.
class TMenuBarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ToolBarExtensionExtent && touchLayout())
            return kFingertip;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size, const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if ((type == CT_MenuBarItem || type == CT_MenuItem) && touchLayout()) {
            s.setHeight(std::max(s.height(), kFingertip));
            s.setWidth(std::max(s.width() + 8, kFingertip));
        }
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type == CT_MenuBarItem && item && item->text == QStringLiteral("删除体验数据")) {
            QFont f = item->font;
            f.setPointSize(10);
            s.setWidth(std::max(s.width(), QFontMetrics(f).horizontalAdvance(item->text) + 16));
            s.setHeight(std::max(s.height(), QFontMetrics(f).height()));
        }
        return s;
    }
};
} // namespace

TMainMenuBar::TMainMenuBar(QWidget *parent) : QMenuBar(parent)
{
    auto *style = new TMenuBarStyle;
    style->setParent(this);
    setStyle(style);
    // The arrow for the entries that do not fit is measured by the same style.
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
        more->setStyle(style);
}

void TMainMenuBar::childEvent(QChildEvent *event)
{
    QMenuBar::childEvent(event);
    // A menu of the bar (one of its own, or the one of the entries that do not fit, made when
    // first needed) has its entries measured as the bar's are.
    if (event->polished())
        if (auto *menu = qobject_cast<QMenu *>(event->child()); menu && menu->style() != style())
            menu->setStyle(style());
}

void TMainMenuBar::paintEvent(QPaintEvent *event)
{
    QMenuBar::paintEvent(event);
    QPainter p(this);
    for (QAction *a : actions()) {
        if (a->objectName() != QStringLiteral("MenuItem1"))
            continue;
        const QRect r = actionGeometry(a);
        if (r.isEmpty())
            continue;
        // The same look highlighted or not: the background, then the caption in blue at 10 pt,
        // 8 px from the left, at the top edge.
        p.fillRect(r, palette().color(QPalette::Window));
        QFont f = font();
        f.setPointSize(10);
        p.setFont(f);
        p.setPen(a->isEnabled() ? QColor(0, 0, 255) : palette().color(QPalette::Disabled, QPalette::WindowText)); // not offered: greyed as the others
        p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, a->text());
    }
}

// ---------------------------------------------------------------------------------------------

Tform_main::Tform_main(const QString &programFolder, QWidget *parent) : Tform_main(programFolder, nullptr, parent) {}

Tform_main::Tform_main(const QString &programFolder, TDataOpening *opening, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("form_main"));
    setWindowTitle(QStringLiteral("Tavrin点餐系统"));
    setFont(chineseFont(8));
    menuBar = new TMainMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    setMenuBar(menuBar);
    buildMenu();

    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("client"));
    auto *layout = new QVBoxLayout(FClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(FClient);
    resize(kClientWidth, kClientHeight + menuBar->sizeHint().height());
    fitToScreen(this);

    // Whatever a window changes in a table, the floor reads again from the row.
    FChanges = &TChangeNotifier::program(); // the services announce what they committed
    FBackup = new TBackgroundBackup(this);
    connect(FBackup, &TBackgroundBackup::finished, this, &Tform_main::backupFinished);
    FBackupTimer = new QTimer(this);
    FBackupTimer->setObjectName(QStringLiteral("TimerBackup"));
    connect(FBackupTimer, &QTimer::timeout, this, [this] { startBackup(); });
    // The day's bills are backed up a few minutes after the last settlement, once the till is idle:
    // a shutdown that never reaches the close box still leaves them in a backup.
    FIdleBackupTimer = new QTimer(this);
    FIdleBackupTimer->setObjectName(QStringLiteral("TimerIdleBackup"));
    FIdleBackupTimer->setSingleShot(true);
    FIdleBackupTimer->setInterval(kIdleBackupDelayMs);
    connect(FIdleBackupTimer, &QTimer::timeout, this, [this] {
        if (!startBackup())
            FIdleBackupTimer->start(60 * 1000); // one under way: look again in a minute
    });
    connect(FChanges, &TChangeNotifier::ordersChanged, FIdleBackupTimer, qOverload<>(&QTimer::start));
    connect(FChanges, &TChangeNotifier::deskChanged, this, [this](int deskId) {
        if (deskId > 0)
            RefreshDeskByID(deskId);
        else
            RefreshAllDesks();
    });

    TimerResize = new QTimer(this);
    TimerResize->setObjectName(QStringLiteral("TimerResize"));
    TimerResize->setSingleShot(true);
    TimerResize->setInterval(100);
    connect(TimerResize, &QTimer::timeout, this, &Tform_main::TimerResizeTimer);
    attachNoticeTimer(this);

    FormCreate(programFolder, opening);
}

Tform_main::~Tform_main()
{
    FDestroying = true;
    if (FDatabase)
        TDatabase::SetWaitObserver({});
    FScrollBox = nullptr;
    FCategoryPanel = nullptr;
    FCategoryScrollBox = nullptr;
}

void Tform_main::buildMenu()
{
    auto action = [this](QWidget *menu, const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromUtf8(name));
        menu->addAction(a);
        return a;
    };
    QMenu *n1 = menuBar->addMenu(QStringLiteral("在线升级"));
    n1->setObjectName(QStringLiteral("N1"));
    n1->menuAction()->setObjectName(QStringLiteral("N1"));
    // The window registry enables each entry whose window exists and connects it.
    for (QAction *a : {action(n1, "N10", QStringLiteral("一键在线升级")), action(n1, "N11", QStringLiteral("版本比对")),
                       action(n1, "ID1", QStringLiteral("查看设备ID")), action(menuBar, "N3", QStringLiteral("订单管理")), action(menuBar, "N19", QStringLiteral("最近小票")),
                       action(menuBar, "N12", QStringLiteral("营业报表")), action(menuBar, "N13", QStringLiteral("交班")),
                       action(menuBar, "N16", QStringLiteral("会员管理")),
                       action(menuBar, "N9", QStringLiteral("菜品管理")), action(menuBar, "N8", QStringLiteral("桌位管理")),
                       action(menuBar, "N7", QStringLiteral("系统设置")), action(menuBar, "N15", QStringLiteral("账号管理")),
                       action(menuBar, "N17", QStringLiteral("备份与恢复")), action(menuBar, "N18", QStringLiteral("迁移到服务器数据库")),
                       action(menuBar, "N14", QStringLiteral("交接/锁屏")), action(menuBar, "N2", QStringLiteral("创建桌面快捷访问")),
                       action(menuBar, "N6", QStringLiteral("远程协助")), action(menuBar, "N5", QStringLiteral("帮助文档"))})
        a->setEnabled(false);
}

bool Tform_main::databaseUsable()
{
    // The message names the file and the cause.
    QString cause;
    FDatabase = OpenUsableProgramDatabase(&cause);
    if (FDatabase)
        return true;
    messageBox(this, ProgramDatabaseUnusable(cause), kPromptCaption);
    return false;
}

bool Tform_main::onlyProgramOnTheFolder()
{
    // One program per data folder (a double-click starts two): the second brings the first
    // forward and ends, instead of running beside it.
    FFolderLock = std::make_unique<platform::TDataFolderLock>(softpath);
    if (!FFolderLock->held()) {
        // The first may have the folder a moment before it opens its door.
        platform::TDoorReply reply = platform::TDoorReply::NobodyThere;
        QElapsedTimer waited;
        waited.start();
        while ((reply = platform::askRunningProgram(softpath, "raise", 2000)) == platform::TDoorReply::NobodyThere && waited.elapsed() < 2000)
            QThread::msleep(50);
        const bool forward = reply == platform::TDoorReply::Done;
        messageBox(this,
                   forward ? QStringLiteral("点餐系统已在运行，已切换到正在运行的窗口。")
                           : QStringLiteral("点餐系统已在运行（数据目录 %1），请使用已打开的窗口。").arg(QDir::toNativeSeparators(softpath)),
                   kPromptCaption);
        FFolderLock.reset();
        return false;
    }
    openDoor();
    return true;
}

void Tform_main::openDoor(std::unique_ptr<platform::TDoorSocket> opened)
{
    auto *door = opened ? new platform::TProgramDoor(std::move(*opened), this) : new platform::TProgramDoor(softpath, this);
    connect(door, &platform::TProgramDoor::bringForwardAsked, this, &Tform_main::comeForward);
    // The updater asks the program to close: as the close box does, with the day's last backup.
    connect(door, &platform::TProgramDoor::closeAsked, this, [this] {
        if (isVisible())
            close();
    });
}

void Tform_main::serverConnectionLost()
{
    if (!FServerBanner) {
        FServerBanner = new QLabel(FClient);
        FServerBanner->setObjectName(QStringLiteral("serverBanner"));
        FServerBanner->setAlignment(Qt::AlignCenter);
        FServerBanner->setMinimumHeight(30);
        static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, FServerBanner);
        FServerBannerTimer = new QTimer(this);
        FServerBannerTimer->setInterval(1000);
        connect(FServerBannerTimer, &QTimer::timeout, this, &Tform_main::updateServerBanner);
    }
    FServerLostAt = QDateTime::currentMSecsSinceEpoch();
    FServerBanner->setStyleSheet(QStringLiteral("QLabel { background: #c62828; color: white; font-weight: bold; }"));
    FServerBannerTimer->start();
    updateServerBanner();
    FServerBanner->show();
}

void Tform_main::updateServerBanner()
{
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - FServerLostAt) / 1000;
    const QString since = seconds < 60 ? QStringLiteral("%1 秒").arg(seconds) : QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    FServerBanner->setText(QStringLiteral("与数据库服务器的连接已中断 %1，正在自动重试……（桌位显示的是中断前的状态）").arg(since));
}

QLabel *Tform_main::serverWaitNotice() const
{
    return FServerWait;
}

void Tform_main::serverConnectionBack()
{
    if (!FServerBanner)
        return;
    FServerBannerTimer->stop();
    FServerBanner->setStyleSheet(QStringLiteral("QLabel { background: #2e7d32; color: white; font-weight: bold; }"));
    FServerBanner->setText(QStringLiteral("已重新连接数据库服务器"));
    QTimer::singleShot(5000, FServerBanner, [this] {
        if (!FServerBannerTimer->isActive())
            FServerBanner->hide();
    });
}

void Tform_main::showServerWait(int waitedMs)
{
    if (QThread::currentThread() != thread())
        return; // another thread's connection: not a click of this window's
    if (waitedMs < 0) {
        if (FServerWait)
            FServerWait->hide();
        return;
    }
    // The window the click came from: a dialog in front, else the window under the pointer that
    // stands over the floor, else the floor.
    QWidget *front = QApplication::activeModalWidget();
    if (!front || !front->isVisible()) {
        front = this;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && !w->isMinimized() && w->frameGeometry().contains(QCursor::pos()) && w->windowType() != Qt::ToolTip)
                front = w;
    }
    if (!FServerWait || FServerWait->window() != front->window()) {
        delete FServerWait;
        FServerWait = new QLabel(front->window());
        FServerWait->setObjectName(QStringLiteral("serverWaitNotice"));
        FServerWait->setAlignment(Qt::AlignCenter);
        FServerWait->setStyleSheet(QStringLiteral("QLabel { background: #37474f; color: white; padding: 10px 18px; font-size: 11pt; }"));
    }
    FServerWait->setText(QStringLiteral("正在等待数据库服务器响应……（%1 秒）").arg(waitedMs / 1000));
    FServerWait->adjustSize();
    const QWidget *w = FServerWait->parentWidget();
    FServerWait->move((w->width() - FServerWait->width()) / 2, (w->height() - FServerWait->height()) / 2);
    FServerWait->show();
    FServerWait->raise();
    FServerWait->repaint(); // the event loop waits with the click: painted now
    platform::flushToDisplay();
}

void Tform_main::comeForward()
{
    if (isMinimized())
        showNormal();
    // The window in front stays in front (a dialog, the sign-in): it comes up over the floor.
    QWidget *front = QApplication::activeModalWidget();
    for (QWidget *w : {static_cast<QWidget *>(this), front})
        if (w && w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
}

void Tform_main::FormCreate(const QString &programFolder, TDataOpening *opening)
{
    FScrollBox = nullptr;
    FCardArea = nullptr;
    FCategoryPanel = nullptr;
    FCategoryScrollBox = nullptr;
    FCurrentCategoryID = 0;
    // What the start's opening did on its thread: the folder checked and taken, the database ready
    // and the floor read (it has set the program folder).
    std::optional<TDataOpening::TOpened> opened = opening ? opening->take(programFolder) : std::nullopt;
    if (!opened)
        setProgramFolder(programFolder);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    loadtit.clear();

    if (opened) {
        FFolderLock = std::move(opened->lock);
        openDoor(std::move(opened->door));
        FDatabase = std::move(opened->database);
        if (!FDatabase) {
            messageBox(this, ProgramDatabaseUnusable(opened->unusable), kPromptCaption);
            FTerminate = true;
            return;
        }
    } else {
        bool terminate = false;
        if (!CheckPermission(this, terminate)) {
            FTerminate = terminate;
            if (!terminate)
                messageBox(this, QStringLiteral("当前所有目录无写入权限"), kPromptCaption);
            return;
        }
        if (!onlyProgramOnTheFolder()) {
            FTerminate = true;
            return;
        }
        // A database file that cannot be read at all (a text file, a folder of that name) leaves
        // nothing to work with: say which file and why, and end cleanly.
        if (!databaseUsable()) {
            FTerminate = true;
            return;
        }
    }
    TDatabase::SetWaitObserver([this](int waitedMs) { showServerWait(waitedMs); });
    // The shop's choice of layout, else what the screen suggests (the settings window changes it).
    if (const std::optional<QString> touch = TIniFile(inipath).value(QStringLiteral("Setting"), QStringLiteral("box_touch")))
        setTouchLayout(touch->trimmed() == QStringLiteral("1"));

    std::optional<TFloorStart> floor = opened ? std::move(opened->floor) : std::nullopt;
    if (floor) {
        testnums = floor->sampleDesks;
    } else {
        AddTestData(*FDatabase, [this] {
            return askOkCancel(this, QStringLiteral("还没有桌位，是否添加数据体验？可一键删除,添加桌位后不再提示。"));
        });
        try {
            testnums = menuservice::CountSampleDesks(*FDatabase);
        } catch (const EDatabaseError &e) {
            laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        }
    }

    CreateCategoryPanel(floor ? std::optional(std::move(floor->categories)) : std::nullopt);
    showDesks(0, floor ? std::optional(std::move(floor->desks)) : std::nullopt);
    if (testnums > 0) {
        auto *item = new QAction(QStringLiteral("删除体验数据"), this);
        item->setObjectName(QStringLiteral("MenuItem1"));
        connect(item, &QAction::triggered, this, &Tform_main::deletetestdata);
        menuBar->addAction(item);
    }
}

void Tform_main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FShownOnce) {
        FShownOnce = true;
        emit firstShown();

        // The day's first backup, a moment after the floor is up, on a thread of its own: never in
        // the way of the start.
        if (FDatabase)
            QTimer::singleShot(kStartBackupDelayMs, this, [this] { startBackup(); });
    }
}

void Tform_main::closeEvent(QCloseEvent *event)
{
    // The day's last settlements are in: a backup before the program ends (once: quitting closes
    // every window again). It runs on the backup's own thread and connection, so the window goes at
    // once, however large the history; a small notice stays until the copy is whole and checked,
    // and then the program ends.
    if (FDatabase && FDatabase->CanBackUpToFile() && !FClosedOnce) { // a server database is the server's to back up
        FClosedOnce = true;
        QMainWindow::closeEvent(event);
        if (!event->isAccepted())
            return;
        FClosingNotice = new QLabel(QStringLiteral("正在完成数据备份，完成后程序自动退出……"), nullptr, Qt::Tool | Qt::FramelessWindowHint);
        FClosingNotice->setObjectName(QStringLiteral("closingNotice"));
        FClosingNotice->setAttribute(Qt::WA_DeleteOnClose);
        FClosingNotice->setMargin(12);
        FClosingNotice->adjustSize();
        FClosingNotice->move(frameGeometry().center() - QPoint(FClosingNotice->width() / 2, FClosingNotice->height() / 2));
        FClosingNotice->show();
        disconnect(FBackup, &TBackgroundBackup::finished, this, &Tform_main::backupFinished);
        connect(FBackup, &TBackgroundBackup::finished, this, [this](const QString &file, const QString &error) {
            if (!FCloseBackupStarted) {
                // The backup that was under way when the window closed: now the day's last one
                // (its thread is ending as it says it is done: joined first).
                FCloseBackupStarted = true;
                FBackup->wait();
                const TBackupSettings s = backup::settings();
                if (FBackup->start(sqlitename, backup::folderOf(s), nowLocal(), s.keep))
                    return;
            }
            if (FClosingNotice)
                FClosingNotice->close();
            if (error.isEmpty())
                FLastBackup = file;
            else
                messageBox(nullptr, QStringLiteral("数据备份失败：%1\n旧的备份都已保留。").arg(error), kPromptCaption);
            FBackupError = error;
            emit closeBackupDone();
            // exit, not quit: quit asks every window to close first, and the sign-in refuses while
            // nobody is signed in, which would keep a program whose window has gone.
            QCoreApplication::exit(0);
        });
        if (!FBackup->running()) {
            FCloseBackupStarted = true;
            const TBackupSettings s = backup::settings();
            FBackup->start(sqlitename, backup::folderOf(s), nowLocal(), s.keep);
        }
        return;
    }
    QMainWindow::closeEvent(event);
    if (!FClosedOnce || !FBackup->running())
        QCoreApplication::exit(0);
}

bool Tform_main::startBackup()
{
    if (FDatabase && !FDatabase->CanBackUpToFile())
        return false;
    const TBackupSettings s = backup::settings();
    backup::RemoveStaleParts(backup::folderOf(s), nowLocal());
    // Every N hours as well, when the shop wants it.
    FBackupTimer->setInterval(std::max(1, s.everyHours) * 3600 * 1000);
    if (s.everyHours > 0 && !FBackupTimer->isActive())
        FBackupTimer->start();
    else if (s.everyHours == 0)
        FBackupTimer->stop();
    return FBackup->start(sqlitename, backup::folderOf(s), nowLocal(), s.keep);
}

void Tform_main::backupFinished(const QString &file, const QString &error)
{
    FBackupError = error;
    if (error.isEmpty()) {
        FLastBackup = file;
        return;
    }
    // Said on the floor's notice panel, where the staff look.
    laymsg(QStringLiteral("数据备份失败：%1（旧的备份都已保留）").arg(error), 15, this);
}

// ---------------------------------------------------------------------------------------------
// The floor

QColor Tform_main::deskColor(TDeskStat stat)
{
    return TDeskCard::colour(stat);
}

QString Tform_main::deskStatName(TDeskStat stat)
{
    return TDeskCard::statName(stat);
}

void Tform_main::CreateCategoryPanel()
{
    CreateCategoryPanel(std::nullopt);
}

void Tform_main::CreateCategoryPanel(std::optional<QList<TCategoryItem>> read)
{
    // The strip scrolls (wheel, drag, a bar below the labels) when the categories are wider
    // than the window.
    FCategoryScrollBox = new TCategoryStrip(touchLayout() ? 50 : 30, FClient);
    FCategoryScrollBox->setObjectName(QStringLiteral("FCategoryScrollBox"));
    FCategoryScrollBox->setAutoFillBackground(true);
    QPalette white = FCategoryScrollBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    FCategoryScrollBox->setPalette(white);
    connect(FCategoryScrollBox, &TCategoryStrip::labelClicked, this, [this](QLabel *l) { CategoryButtonClick(l); });

    FCategoryPanel = FCategoryScrollBox->labelPanel();
    FCategoryPanel->setObjectName(QStringLiteral("FCategoryPanel"));
    FCategoryPanel->setAutoFillBackground(true);
    QPalette face = FCategoryPanel->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    FCategoryPanel->setPalette(face);

    auto addLabel = [this](const QString &text, int tag, int left) {
        QLabel *l = makeLabel(FCategoryPanel, text, Qt::AlignCenter, QRect(left, 2, 80, touchLayout() ? kFingertip : 25));
        // At the size of the cards' titles (the chosen one bold, as they are): one size more of
        // the face on the floor costs a start its own font set-up.
        l->setFont(sizedFont(l->font(), TDeskCard::titleFont(l->font()).pointSize()));
        l->setProperty(kTagProperty, tag);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    setCategoryLabelSelected(addLabel(QStringLiteral("所有分类"), 0, 10), true);
    FCurrentCategoryID = 0;

    int n = 0;
    try {
        for (const TCategoryItem &c : read ? *read : menuservice::LoadDeskCategories(*FDatabase)) {
            setCategoryLabelSelected(addLabel(c.title, c.id, 100 + 90 * n), false);
            ++n;
        }
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
    }
    FCategoryScrollBox->setPanelWidth(110 + 90 * n);
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, FCategoryScrollBox);
}

void Tform_main::LoadDesksByCategory(int CategoryID)
{
    showDesks(CategoryID, std::nullopt);
}

void Tform_main::showDesks(int CategoryID, std::optional<QList<TFloorDesk>> read)
{
    // One scroll area and one card area for the window's life; the cards are reused for the
    // tables shown now, the ones left over are let go.
    if (!FScrollBox) {
        FScrollBox = new QScrollArea(FClient);
        FScrollBox->setObjectName(QStringLiteral("FScrollBox"));
        FScrollBox->setFrameShape(QFrame::NoFrame);
        FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        FScrollBox->verticalScrollBar()->setTracking(true);
        FClient->layout()->addWidget(FScrollBox);
    }

    // The card area fills the client width; with no cards yet there is no scroll bar in it.
    if (layout()) { // the client area takes the window's size even while the window is hidden
        layout()->invalidate();
        layout()->activate();
        FClient->layout()->activate(); // and the scroll area its height in the client
    }
    int ScrollBoxWidth = FClient->width();
    if (ScrollBoxWidth <= 0)
        ScrollBoxWidth = width();

    FCardsToCome.clear(); // laid out again below
    QList<TFloorDesk> desks;
    try {
        desks = read ? std::move(*read) : menuservice::LoadFloorDesks(*FDatabase, CategoryID);
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
    }

    if (desks.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("该分类下没有桌位"));
        empty->setObjectName(QStringLiteral("lblNoDesk"));
        empty->setAlignment(Qt::AlignCenter);
        QFont f = empty->font();
        f.setPointSize(16);
        empty->setFont(f);
        QPalette p = empty->palette();
        p.setColor(QPalette::WindowText, QColor(128, 128, 128));
        empty->setPalette(p);
        FScrollBox->setWidgetResizable(true);
        FScrollBox->setWidget(empty); // the card area and its cards go with the old widget
        FCardArea = nullptr;
        return;
    }

    if (!FCardArea) {
        FScrollBox->setWidgetResizable(false);
        FCardArea = new QWidget;
        FCardArea->setObjectName(QStringLiteral("FScrollBoxArea"));
        FCardArea->installEventFilter(this); // its first paint brings the cards below the fold
        FScrollBox->setWidget(FCardArea);
    }
    QList<TDeskCard *> cards;
    for (QObject *o : FCardArea->children())
        if (auto *card = qobject_cast<TDeskCard *>(o))
            cards << card;

    const int ItemWidth = kItemSize;
    const int ItemHeight = kItemSize;
    int Spacing = 10;
    const int AvailableWidth = ScrollBoxWidth - 20;
    const int Cols = std::max(1, AvailableWidth / (ItemWidth + Spacing));
    int StartLeft;
    if (Cols == 1) {
        StartLeft = (ScrollBoxWidth - ItemWidth) / 2;
    } else {
        Spacing = (AvailableWidth - Cols * ItemWidth) / (Cols + 1);
        StartLeft = Spacing;
    }
    // What the first screen shows, and one row more: new cards further down come after the paint.
    // (the scroll area's own height: a hidden one sizes its viewport only when it is first shown)
    const int viewHeight = std::max({FScrollBox->viewport()->height(), FScrollBox->height(), kItemSize});
    const int fold = FScrollBox->verticalScrollBar()->value() + viewHeight + ItemHeight + Spacing;
    int lastTop = 0;
    for (int i = 0; i < desks.size(); ++i) {
        const TFloorDesk &d = desks[i];
        const int LeftPos = (i % Cols) * (ItemWidth + Spacing) + StartLeft;
        const int TopPos = (i / Cols) * (ItemHeight + Spacing) + 10;
        if (i < cards.size()) {
            cards[i]->setDeskId(d.id);
            cards[i]->setDesk(d.title, d.bh, d.nums, d.stat, d.price);
            if (cards[i]->setGuestsAsking(d.scanDishes, d.calling))
                guestsCall(d.title);
            cards[i]->move(LeftPos, TopPos);
        } else if (TopPos > fold) {
            FCardsToCome.append({d, QPoint(LeftPos, TopPos)});
        } else {
            auto *card = static_cast<TDeskCard *>(CreateDeskGroupBox(FCardArea, d.id, d.title, d.bh, d.nums, d.stat, d.price, LeftPos, TopPos));
            if (card->setGuestsAsking(d.scanDishes, d.calling))
                guestsCall(d.title);
            card->show();
        }
        lastTop = TopPos;
    }
    for (qsizetype i = desks.size(); i < cards.size(); ++i) {
        cards[i]->hide();
        cards[i]->setParent(nullptr); // out of the floor at once, freed after this event
        cards[i]->deleteLater();
    }
    FCardArea->resize(ScrollBoxWidth, lastTop + kItemSize + 10);
    if (!FCardsToCome.isEmpty() && FCardArea->isVisible())
        FCardArea->update(); // painted again, so the rest follow even if nothing else changed
}

void Tform_main::completeFloor()
{
    if (FCardsToCome.isEmpty())
        return;
    const QList<TCardToCome> toCome = std::exchange(FCardsToCome, {});
    if (!FCardArea)
        return;
    for (const TCardToCome &c : toCome) {
        auto *card = static_cast<TDeskCard *>(CreateDeskGroupBox(FCardArea, c.desk.id, c.desk.title, c.desk.bh, c.desk.nums, c.desk.stat,
                                                                 c.desk.price, c.place.x(), c.place.y()));
        if (card->setGuestsAsking(c.desk.scanDishes, c.desk.calling))
            guestsCall(c.desk.title);
        card->show();
    }
}

QGroupBox *Tform_main::CreateDeskGroupBox(QWidget *parent, int DeskID, const QString &DeskTitle, const QString &DeskBH,
                                          const QString &DeskNums, TDeskStat DeskStatus, TMoney DeskPrice, int LeftPos,
                                          int TopPos)
{
    auto *card = new TDeskCard(parent, DeskID);
    card->move(LeftPos, TopPos);
    card->installEventFilter(this);
    card->setDesk(DeskTitle, DeskBH, DeskNums, DeskStatus, DeskPrice);
    return card;
}

QGroupBox *Tform_main::FindDeskGroupBox(int DeskID)
{
    completeFloor();
    if (!FScrollBox || !FScrollBox->widget())
        return nullptr;
    for (QObject *o : FScrollBox->widget()->children()) {
        auto *box = qobject_cast<QGroupBox *>(o);
        if (box && tagOf(box) == DeskID)
            return box;
    }
    return nullptr;
}

void Tform_main::UpdateDeskInfo(int DeskID, const QString &DeskTitle, const QString &DeskBH, const QString &DeskNums,
                                TDeskStat DeskStatus, TMoney DeskPrice)
{
    if (FDestroying)
        return;
    if (auto *card = qobject_cast<TDeskCard *>(FindDeskGroupBox(DeskID)))
        card->setDesk(DeskTitle, DeskBH, DeskNums, DeskStatus, DeskPrice);
}

void Tform_main::UpdateDeskPrice(int DeskID, TMoney NewPrice)
{
    if (auto *card = qobject_cast<TDeskCard *>(FindDeskGroupBox(DeskID)))
        card->setPrice(NewPrice);
}

void Tform_main::RefreshDeskByID(int DeskID)
{
    try {
        if (const std::optional<TFloorDesk> d = menuservice::LoadFloorDesk(*FDatabase, DeskID)) {
            UpdateDeskInfo(DeskID, d->title, d->bh, d->nums, d->stat, d->price);
            if (auto *card = qobject_cast<TDeskCard *>(FindDeskGroupBox(DeskID)); card && card->setGuestsAsking(d->scanDishes, d->calling))
                guestsCall(d->title);
        }
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
    }
}

void Tform_main::guestsCall(const QString &title)
{
    // Said over the floor too: the card may be under a table's window.
    laymsg(QStringLiteral("%1 呼叫服务员").arg(title), 8, this);
}

void Tform_main::RefreshAllDesks()
{
    if (FScrollBox && FCurrentCategoryID >= 0)
        LoadDesksByCategory(FCurrentCategoryID);
}

void Tform_main::RefreshCurrentCategory()
{
    if (FCurrentCategoryID >= 0)
        LoadDesksByCategory(FCurrentCategoryID);
}

void Tform_main::CategoryButtonClick(QObject *sender)
{
    auto *clicked = qobject_cast<QLabel *>(sender);
    if (!clicked || !FCategoryPanel)
        return;
    for (QObject *o : FCategoryPanel->children())
        if (auto *l = qobject_cast<QLabel *>(o))
            setCategoryLabelSelected(l, false);
    setCategoryLabelSelected(clicked, true);
    FCategoryScrollBox->showLabel(clicked);
    LoadDesksByCategory(tagOf(clicked));
    FCurrentCategoryID = tagOf(clicked);
}

void Tform_main::GroupBoxClick(QObject *sender)
{
    int deskId;
    if (qobject_cast<QGroupBox *>(sender))
        deskId = tagOf(sender);
    else if (qobject_cast<QLabel *>(sender) && qobject_cast<QGroupBox *>(sender->parent()))
        deskId = tagOf(sender->parent());
    else
        return;
    emit deskClicked(deskId);
}

bool Tform_main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FCardArea && event->type() == QEvent::Paint && !FCardsToCome.isEmpty()) {
        QTimer::singleShot(0, this, &Tform_main::completeFloor);
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            GroupBoxClick(watched);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tform_main::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (TimerResize)
        TimerResize->start(); // restarts: a drag rebuilds once, after it pauses
}

void Tform_main::TimerResizeTimer()
{
    TimerResize->stop();
    UpdateLayout();
}

void Tform_main::UpdateLayout()
{
    if (FScrollBox && FCurrentCategoryID >= 0)
        LoadDesksByCategory(FCurrentCategoryID);
}

// ---------------------------------------------------------------------------------------------

void Tform_main::deletetestdata()
{
    if (!askOkCancel(this, QStringLiteral("确认删除体验数据吗"))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    admin::TSampleCleanup done;
    try {
        done = admin::DeleteSampleData(*FDatabase);
    } catch (const EMessageError &e) {
        laybox(QStringLiteral("删除体验数据失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("删除体验数据失败：") + e.message(), this);
        return;
    }
    testnums = 0;
    if (auto *item = findChild<QAction *>(QStringLiteral("MenuItem1")))
        item->setVisible(false); // nothing of the samples is left to delete
    if (FCurrentCategoryID >= 0)
        LoadDesksByCategory(FCurrentCategoryID);
    laybox(QStringLiteral("体验数据删除成功：") + done.summary(), this);
}
