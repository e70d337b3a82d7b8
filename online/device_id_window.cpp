#include "common/widget_helpers.h"
#include "online/device_id_window.h"

#include "common/notice.h"
#include "online/update_check.h"
#include "common/screen_fit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_device::TForm_device(QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_device"));
    setWindowTitle(QStringLiteral("设备信息"));
    setFont(installedFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(480, 80);
    fitToScreen(this);
}

// The controls (and the device id they show) are made when the window is first shown.
void TForm_device::build()
{
    auto *label = new QLabel(QStringLiteral("电脑设备ID"), this);
    label->move(8, 8);
    edtDeviceId = new QLineEdit(getdiskid(), this);
    edtDeviceId->setObjectName(QStringLiteral("edtDeviceId"));
    edtDeviceId->setGeometry(8, 24, 379, 21);
    label->setBuddy(edtDeviceId);
    auto *copy = new QPushButton(QStringLiteral("复制"), this);
    copy->setObjectName(QStringLiteral("Button1"));
    copy->setGeometry(393, 22, 75, 25);
    copy->setCursor(Qt::PointingHandCursor);
    connect(copy, &QPushButton::clicked, this, &TForm_device::Button1Click);
}

void TForm_device::Button1Click()
{
    QGuiApplication::clipboard()->setText(edtDeviceId->text());
    laymsg(QStringLiteral("复制成功"), 0, this);
}
