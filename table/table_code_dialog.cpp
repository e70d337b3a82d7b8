#include "table/table_code_dialog.h"

#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "data/database.h"
#include "web/scan_codes.h"
#include "web/web_link.h"
#include "web/web_settings.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The code's modules for the text (size × size, one byte each), encoded once; empty when none.
QByteArray encode(const QString &text, int *size)
{
    const TWebLink *link = weblink::link();
    *size = 0;
    const QByteArray modules = link ? link->qrCode(text.toUtf8(), size) : QByteArray();
    return *size > 0 ? modules : QByteArray();
}

// The modules drawn into the square with a quiet zone of four round them, each grown by `bleed`
// so modules drawn at fractions of a dot leave no seam between them.
void drawModules(QPainter &painter, const QRectF &square, const QByteArray &modules, int size, double bleed)
{
    const double m = square.width() / (size + 8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (modules[y * size + x])
                painter.fillRect(QRectF(square.left() + (x + 4) * m, square.top() + (y + 4) * m, m + bleed, m + bleed), Qt::black);
}
} // namespace

bool TTableCodeDialog::paintCode(QPainter &painter, const QRectF &square, const QString &text)
{
    int size = 0;
    const QByteArray modules = encode(text, &size);
    if (modules.isEmpty())
        return false;
    drawModules(painter, square, modules, size, 0.5);
    return true;
}

QImage TTableCodeDialog::codeImage(const QString &text, int modulePixels)
{
    int size = 0;
    const QByteArray modules = encode(text, &size);
    if (modules.isEmpty())
        return QImage();
    const int side = (size + 8) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    drawModules(p, QRectF(0, 0, side, side), modules, size, 0); // whole pixels: no seams to close
    return image;
}

TTableCodeDialog::TTableCodeDialog(TDatabase &db, int deskId, const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TableCodeDialog"));
    setWindowTitle(QStringLiteral("本桌二维码"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(title, this);
    QFont f = name->font();
    f.setPointSize(16);
    f.setBold(true);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    labCode = new QLabel(this);
    labCode->setObjectName(QStringLiteral("labCode"));
    labCode->setAlignment(Qt::AlignCenter);
    layout->addWidget(labCode, 1);
    QString why;
    try {
        const QString token = scancodes::TableToken(db, deskId);
        if (!token.isEmpty())
            FUrl = tableCodeUrl(TWebSettings::Load().baseUrl(), deskId, token);
    } catch (const EDatabaseError &e) {
        why = e.message();
    }
    const QImage code = FUrl.isEmpty() ? QImage() : codeImage(FUrl, 8);
    if (!code.isNull()) {
        labCode->setPixmap(QPixmap::fromImage(code));
    } else {
        FUrl.clear();
        labCode->setText(weblink::link() ? QStringLiteral("二维码未能生成：") + why : weblink::missing());
    }
    auto *hint = new QLabel(QStringLiteral("请用手机扫码点餐（结账或清台后本桌二维码更换）"), this);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnCloseCode"));
    if (touchLayout())
        fingertipSized(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    adjustSize(); // its size before it is placed: centred on the window under it
}
