/*
 * Shows the files an update would replace and carries the update out. FormCreate asks a running
 * till to close and has getinfo fetch and verify the list into FList and FTotal. btnUpdateClick
 * then passes the rows to SignedDownload one after another, and its callbacks drive the bars and
 * labels through onWork. FDone holds the bytes of finished files, on top of which onWork adds the
 * file in progress. FListFetched has to be true before a download can start.
 */
#include "common/widget_helpers.h"
#include "updater/updater_window.h"

#include "online/code_signing.h"
#include "online/http_client.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "platform/program_door.h"
#include "common/prompts.h"
#include "online/update_check.h"
#include "common/screen_fit.h"

#include <QApplication>
#include <QGroupBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The label belongs to the parent. With points at 0 it keeps the font it inherits.
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, const QColor &colour = Qt::black, int points = 0)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    if (points > 0) {
        QFont f = l->font();
        f.setPointSize(points);
        l->setFont(f);
    }
    return l;
}

// Rows as the list paints them: highlighted when current, one line, ellipsis, a light bottom line.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast relies on the delegate being created with the table as its parent, as the
        // window's constructor does.
        auto *view = static_cast<const QTableWidget *>(parent());
        // The highlight follows the current row, not the selection. The base class's paint is not
        // called, so its own selection and focus drawing does not appear.
        const bool focused = view->currentRow() == index.row();
        p->save();
        p->fillRect(option.rect, focused ? QColor(255, 241, 197) : QColor(Qt::white));
        // The same inset rectangle serves for drawing and for shortening the text, so the ellipsis
        // ends inside the cell.
        const QRect r = option.rect.adjusted(3, 0, -2, 0);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(index.data().toString().trimmed(), Qt::ElideRight, r.width()));
        p->setPen(QColor(242, 242, 242));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
};

qint64 nowSeconds()
{
    // 1000 ms gives 1 and 1001 ms gives 2. FStart is rounded in the same way, so differences are
    // whole seconds: from 10.2 s to 11.1 s counts as 12 - 11 = 1.
    return (QDateTime::currentMSecsSinceEpoch() + 999) / 1000; // rounded up
}
} // namespace

TUpdaterWindow::TUpdaterWindow(const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), FFolder(programFolder)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zelvo餐饮管理软件在线升级程序"));
    setFont(installedFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(535, 328);
    fitToScreen(this);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(8, 9, 114, 278);
    QPixmap pm(114, 278);
    QPainter pp(&pm);
    QLinearGradient g(0, 0, 0, 278);
    g.setColorAt(0, QColor(30, 159, 255));
    g.setColorAt(1, QColor(0, 150, 136));
    // A new QPixmap has undefined content, so the gradient has to cover its whole area before the
    // caption is drawn.
    pp.fillRect(pm.rect(), g);
    pp.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(14);
    f.setBold(true);
    pp.setFont(f);
    pp.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("在线\n升级"));
    // The painter has to let go of the pixmap before the label takes it.
    pp.end();
    image->setPixmap(pm);

    // A group box with its frame and its caption, holding the list.
    auto *box = new QGroupBox(QStringLiteral("需要升级的文件列表"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    box->setGeometry(128, 8, 399, 279);
    tblFiles = new QTableWidget(0, 4, box);
    tblFiles->setObjectName(QStringLiteral("tblFiles"));
    tblFiles->setGeometry(6, 16, 389, 223);
    tblFiles->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("更新时间")});
    tblFiles->verticalHeader()->hide();
    tblFiles->verticalHeader()->setDefaultSectionSize(24);
    tblFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblFiles->setShowGrid(false);
    // setItemDelegate does not take ownership. The table as parent frees the delegate and is also
    // what paint() reads the current row from.
    tblFiles->setItemDelegate(new TRowDelegate(tblFiles));
    tblFiles->setColumnWidth(0, 50);
    tblFiles->setColumnWidth(1, 100);
    tblFiles->setColumnWidth(2, 80);
    // The last column takes what the others leave: 50 + 100 + 80 = 230, and 389 - 230 - 4 = 155.
    tblFiles->setColumnWidth(3, 389 - 230 - 4);
    st_allsize = label(box, QStringLiteral("文件共：00.00MB"), QRect(242, 221, 149, 17));
    st_allsize->setObjectName(QStringLiteral("st_allsize"));
    st_allsize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The total lies over the bottom right corner of the list (y 221 to 238, the list ending at
    // 239), so it needs a filled white background to hide the rows beneath it. The fill uses the
    // palette's Window colour, set below.
    st_allsize->setAutoFillBackground(true);
    QPalette white = st_allsize->palette();
    white.setColor(QPalette::Window, Qt::white);
    st_allsize->setPalette(white);

    auto bar = [box](const char *name, const QRect &geometry) {
        auto *b = new QProgressBar(box);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(geometry);
        b->setTextVisible(false);
        b->setRange(0, 0);
        b->setValue(0);
        return b;
    };
    barFile = bar("barFile", QRect(6, 241, 389, 16));
    barTotal = bar("barTotal", QRect(5, 259, 389, 16));
    // Qt shows a range of 0 to 0 as a busy indicator. With 0 to 1 and the value 0 the bars start
    // out empty.
    barFile->setRange(0, 1);
    barTotal->setRange(0, 1);
    // Each caption and percentage twice, one pixel apart, for a shadow.
    const QColor light(143, 255, 117), dark(13, 69, 0);
    // The captions are children of the bars, so they are placed relative to them and painted over
    // them. The dark copy is created after the light one and therefore lies on top.
    label(barFile, QStringLiteral("当前进度"), QRect(2, 1, 60, 14), light);
    label(barFile, QStringLiteral("当前进度"), QRect(3, 0, 60, 14), dark);
    label(barTotal, QStringLiteral("总进度"), QRect(2, 1, 60, 14), light);
    label(barTotal, QStringLiteral("总进度"), QRect(3, 0, 60, 14), dark);
    // Label1 and Label3 are the light and dark copies of the file percentage, Label2 and Label4
    // those of the whole list. Both labels of a pair have to receive the same text, or the shadow
    // shows a different number.
    Label1 = label(barFile, QStringLiteral("0%"), QRect(160, 0, 70, 16), light, 10);
    Label3 = label(barFile, QStringLiteral("0%"), QRect(159, -1, 70, 16), dark, 10);
    Label2 = label(barTotal, QStringLiteral("0%"), QRect(160, 0, 70, 16), light, 10);
    Label4 = label(barTotal, QStringLiteral("0%"), QRect(159, -1, 70, 16), dark, 10);
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        l->setAlignment(Qt::AlignCenter);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));

    label(this, QStringLiteral("已下载"), QRect(7, 300, 40, 16));
    st_st1_va = label(this, QStringLiteral("00.00M"), QRect(47, 300, 64, 16));
    label(this, QStringLiteral("预计还需"), QRect(111, 300, 52, 16));
    st_st2_va = label(this, QStringLiteral("00.00 秒"), QRect(164, 300, 98, 16));
    label(this, QStringLiteral("总用时"), QRect(263, 300, 42, 16));
    st_st3_va = label(this, QStringLiteral("0 秒"), QRect(306, 300, 60, 16));
    auto *open = label(this, QStringLiteral("打开软件"), QRect(367, 300, 52, 16), QColor(128, 128, 128));
    open->setObjectName(QStringLiteral("StaticText1"));
    open->setCursor(Qt::PointingHandCursor);

    btnUpdate = new QPushButton(QStringLiteral("一键升级"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setGeometry(425, 292, 103, 31);
    btnUpdate->setCursor(Qt::PointingHandCursor);
    btnUpdate->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(30, 159, 255); color: white; border: none; }"
                                            "QPushButton:disabled { background-color: rgb(120, 190, 255); }"));
    connect(btnUpdate, &QPushButton::clicked, this, &TUpdaterWindow::btnUpdateClick);
    connect(open, &QLabel::linkActivated, this, &TUpdaterWindow::openProgramClick);
    // linkActivated is emitted for a link in the text, so the plain caption is replaced by an
    // anchor. Its colour is given in the style because links do not use the label's text colour.
    // The href value does not matter, as openProgramClick takes no argument.
    open->setText(QStringLiteral("<a href=\"open\" style=\"color:#808080;text-decoration:none\">打开软件</a>"));

    mypan = new QLabel(this);
    mypan->setObjectName(QStringLiteral("mypan"));
    mypan->setAlignment(Qt::AlignCenter);
    mypan->setAutoFillBackground(true);
    QPalette np = mypan->palette();
    np.setColor(QPalette::Window, QColor(18, 62, 26));
    np.setColor(QPalette::WindowText, Qt::white);
    mypan->setPalette(np);
    mypan->hide();
    Timermsg = new QTimer(this);
    Timermsg->setInterval(1000);
    // The tick that finds FMsgTime at 0 hides the panel, one tick after the count runs out. With 5
    // seconds, five ticks count down and the sixth hides it.
    connect(Timermsg, &QTimer::timeout, this, [this] {
        if (FMsgTime > 0) {
            --FMsgTime;
            return;
        }
        Timermsg->stop();
        mypan->hide();
    });
}

// Shows one message over the middle of the window; a new one replaces the text and the countdown
// of the last. A time of 0 or less becomes 2 seconds.
void TUpdaterWindow::laymsg(const QString &text, int seconds)
{
    QFont f = font();
    f.setPointSize(10);
    const int w = QFontMetrics(f).horizontalAdvance(text) + 20;
    mypan->setText(text);
    // Half pixels round up: in a window 535 wide, a panel 200 wide starts at 167.5, so at x = 168.
    mypan->setGeometry(static_cast<int>(std::ceil((width() - w) / 2.0)), static_cast<int>(std::ceil((height() - 40) / 2.0)), w, 40);
    mypan->show();
    // The panel has to be above its sibling widgets, which cover most of the window.
    mypan->raise();
    FMsgTime = seconds > 0 ? seconds : 2;
    // Starting a running timer restarts its interval, so the first second of a new message is a
    // full one.
    Timermsg->start();
}

// The result of closeRunningTill is not needed here, because getinfo only reads the list.
// btnUpdateClick asks again before it replaces a file.
void TUpdaterWindow::FormCreate()
{
    closeRunningTill();
    getinfo();
}

// Takes the lock on the data folder as the sign of a running till: asks that program to close,
// then polls the lock until it is free or waitMs has passed. Returns true at once when no one else
// holds the lock.
bool TUpdaterWindow::closeRunningTill(int waitMs)
{
    const QString data = platform::dataFolderFor(FFolder);
    if (!platform::TDataFolderLock::heldElsewhere(data))
        return true;
    platform::askRunningProgram(data, "close", 2000);
    // The message is given the length of the wait, 60000 ms making 60 seconds, and at least 1
    // second for waits shorter than that.
    laymsg(QStringLiteral("正在等待点餐系统关闭（完成数据备份）……"), std::max(1, waitMs / 1000));
    QElapsedTimer waited;
    waited.start();
    // Handling events here keeps the message painted and its timer running while the function
    // waits.
    while (platform::TDataFolderLock::heldElsewhere(data) && waited.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    mypan->hide();
    // The loop ends on a freed lock or on the time limit, so the lock is asked once more to tell
    // the two apart.
    if (!platform::TDataFolderLock::heldElsewhere(data))
        return true;
    messageBox(this, QStringLiteral("点餐系统仍在运行，请先关闭它（交班、结账后点右上角关闭），再开始升级。"), windowTitle());
    return false;
}

// Fetches the list, checks its signature, and only then parses it and fills the table. It can be
// called again for another try. With no apihost set the reply stays empty, which BuildUpdateList
// refuses, so the user sees the network message.
void TUpdaterWindow::getinfo()
{
    const TOnlineSettings s = LoadOnlineSettings();
    THttpGetOptions o;
    o.timeoutMs = 10000;
    o.accept = "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
               "application/signed-exchange;v=b3;q=0.9";
    o.userAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/86.0.4240.198 Safari/537.36";
    const QString reply = s.apihost.isEmpty() ? QString() : THttpClient::GetHTML(s.apihost + QStringLiteral("/api/index.php?s=Update&a=index_json"), o);
    tblFiles->setRowCount(0);
    // Cleared before the checks, so that an early return leaves the button offering another try
    // instead of using the list of an earlier fetch.
    FListFetched = false;
    // The list itself carries the publisher's signature; an unsigned or altered list is not used.
    if (!reply.isEmpty()) {
        QByteArray signature;
        THttpClient::Download(s.apihost + QStringLiteral("/api/index.php?s=Update&a=index_json_sig"), signature, {}, 10000, 1024);
        // The check covers the UTF-8 bytes of the whole reply and comes before the parsing, so no
        // field of a refused list is read.
        if (!VerifySignature(reply.toUtf8(), signature, s.publisherkey)) {
            // BuildUpdateList, which empties the list itself, is not reached on this path, so rows
            // from an earlier fetch are dropped here.
            FList.clear();
            FTotal = 0;
            messageBox(this, QStringLiteral("升级列表未通过签名校验，未做任何更改"), windowTitle());
            return;
        }
    }
    if (!BuildUpdateList(reply, FFolder, FList, FTotal)) {
        messageBox(this, QStringLiteral("可能是网络错误,请检查网络"), windowTitle());
        return;
    }
    FListFetched = true;
    tblFiles->setRowCount(static_cast<int>(FList.size()));
    for (int r = 0; r < FList.size(); ++r) {
        const QString cells[] = {FList[r].nob, FList[r].filename, FList[r].size1, FList[r].uptime};
        for (int c = 0; c < 4; ++c)
            tblFiles->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // At least 1, because a total of 0 would turn the bar into a busy indicator.
    barTotal->setRange(0, static_cast<int>(std::max<qint64>(FTotal, 1)));
    barTotal->setValue(0);
    st_allsize->setText(QStringLiteral("文件共：") + SizeText(FTotal));
}

// Called as the data of one file comes in. bytes and announced concern that file alone; adding
// FDone gives the position in the whole list. Without an announced length the file percentage
// stays at 0.00%.
void TUpdaterWindow::onWork(qint64 bytes, qint64 announced)
{
    const QString current = QString::number(announced > 0 ? bytes * 100.0 / announced : 0, 'f', 2) + QLatin1Char('%');
    Label1->setText(current);
    Label3->setText(current);
    barFile->setValue(static_cast<int>(bytes));
    const qint64 elapsed = nowSeconds() - FStart;
    // Both are divisors in the estimate below, so nothing is shown until they are above 0. With
    // 2000000 of 10000000 bytes after 4 seconds the rate is 500000 a second, which leaves 16.00
    // seconds.
    if (elapsed > 0 && bytes > 0) {
        st_st1_va->setText(SizeText(bytes));
        st_st2_va->setText(QString::number((announced - bytes) / (static_cast<double>(bytes) / elapsed), 'f', 2) + QStringLiteral(" 秒"));
        st_st3_va->setText(QString::number(elapsed) + QStringLiteral(" 秒"));
    }
    // QProgressBar ignores a value beyond its maximum. The cap lets the bar reach its end when
    // more bytes arrive than the list stated.
    barTotal->setValue(static_cast<int>(std::min<qint64>(FDone + bytes, barTotal->maximum())));
    const QString all = QString::number(FTotal > 0 ? (FDone + bytes) * 100.0 / FTotal : 0, 'f', 2) + QLatin1Char('%');
    Label2->setText(all);
    Label4->setText(all);
}

void TUpdaterWindow::btnUpdateClick()
{
    // Nothing fetched is never reported as an upgrade: offer to try again or to open the program.
    if (!FListFetched) {
        if (askOkCancel(this, QStringLiteral("未能获取升级文件列表，请检查网络。\n确定：重新获取；取消：打开主程序"), windowTitle()))
            getinfo();
        else
            openProgramClick();
        return;
    }
    // The list was fetched and verified but names no file to replace, which is the up-to-date
    // case.
    if (FList.isEmpty()) {
        laymsg(QStringLiteral("当前已是最新版本，正在打开主程序"), 5);
        openProgramClick();
        return;
    }
    // No file of a running till is replaced under it.
    if (!closeRunningTill())
        return;
    btnUpdate->setEnabled(false);
    btnUpdate->setText(QStringLiteral("正在升级"));
    // onWork measures time from FStart and adds to FDone, so both are set before the first
    // download.
    FStart = nowSeconds();
    FDone = 0;
    FFailed = 0;
    const TOnlineSettings s = LoadOnlineSettings();
    for (const Tlistdata &d : FList) {
        // d.tofilename holds the text as listed. The same change of backslashes as in inside()
        // makes target the path that BuildUpdateList checked.
        QString to = d.tofilename;
        to.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir(FFolder).filePath(to);
        // A file may belong in a subfolder that does not exist yet.
        QDir().mkpath(QFileInfo(target).absolutePath());
        qint64 received = 0;
        // Signed by the publisher, of the listed size and hash, or not written at all; only the
        // two programs get the run bit.
        bool sized = false;
        const qint64 size = d.size.trimmed().toLongLong(&sized);
        const TExpectedFile expected{sized ? size : -1, d.sha256, IsProgramName(target)};
        // The tests run from left to right, so a row without a host, hash or readable size is not
        // requested and counts as failed. The size of -1 above therefore does not reach
        // SignedDownload.
        const bool ok = !s.downhost.isEmpty() && !d.sha256.isEmpty() && sized
            && SignedDownload(
                s.downhost + QStringLiteral("/static/") + d.filename, target, s.publisherkey,
                [this](qint64 announced) {
                    // The range is set anew for the file, with at least 1 so that an unknown
                    // length does not show as busy.
                    barFile->setRange(0, static_cast<int>(std::max<qint64>(announced, 1)));
                    barFile->setValue(0);
                },
                [this, &received](qint64 bytes, qint64 announced) {
                    // Remembers the latest byte count, which is added to FDone if the file
                    // succeeds.
                    received = bytes;
                    onWork(bytes, announced);
                },
                {}, expected);
        // Only a file that arrived counts as done; the whole-list bar goes back to what did.
        if (ok)
            FDone += received;
        else
            ++FFailed;
        // With FTotal 1000, FDone 400 and a file that fails after 300 bytes, the bar goes from 700
        // back to 400 and the label to 40.00%.
        barTotal->setValue(static_cast<int>(std::min<qint64>(FDone, barTotal->maximum())));
        const QString all = QString::number(FTotal > 0 ? FDone * 100.0 / FTotal : 0, 'f', 2) + QLatin1Char('%');
        Label2->setText(all);
        Label4->setText(all);
    }
    btnUpdate->setEnabled(true);
    btnUpdate->setText(QStringLiteral("开始升级"));
    // After a failure the program is not opened. FList is unchanged, so another click goes through
    // the whole list again, including the files that succeeded.
    if (FFailed > 0) {
        laymsg(QStringLiteral("升级完成，%1 个文件失败").arg(FFailed), 5);
        return;
    }
    laymsg(QStringLiteral("软件升级成功,正在打开主程序"), 5);
    openProgramClick();
}

// Reached from the link, from a declined retry, with an up-to-date list and after a run without
// failures. Nothing here closes the updater's window.
void TUpdaterWindow::openProgramClick()
{
    const QString program = QDir(FFolder).filePath(platform::executableName(QStringLiteral("qorpos")));
    platform::startDetached(program, FFolder);
}
