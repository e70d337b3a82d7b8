#pragma once

#include "common/built_on_show.h"

#include <QWidget>

class QLineEdit;

// "设备信息": the device identifier and a button that copies it.
class TForm_device : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_device(QWidget *parent = nullptr);
    void Button1Click();
    QLineEdit *edtDeviceId = nullptr;

private:
    void build() override; // the controls, on first show
};
