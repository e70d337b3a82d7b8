#pragma once

#include <QWidget>

class QLineEdit;

// "设备信息": the device identifier and a button that copies it.
class TForm_device : public QWidget {
    Q_OBJECT
public:
    explicit TForm_device(QWidget *parent = nullptr);
    void Button1Click();
    void setVisible(bool visible) override;
    QLineEdit *lab_device = nullptr;

private:
    void buildControls();
};
