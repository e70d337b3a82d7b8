#pragma once

#include "common/built_on_show.h"
#include "web/web_settings.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatabase;
class TWebService;

// 扫码点餐与厨房显示: whether the till serves the guests' phones and the kitchen screens, where it
// listens, which screens may see the kitchen; the kitchen key (shown once), the sheet of the
// tables' codes (A4, as a PDF to print) and the addresses to open on the kitchen screens.
class TForm_scan : public TBuiltOnFirstShow<QWidget>
{
    Q_OBJECT
  public:
    TForm_scan(TDatabase &db, TWebService *service, QWidget *parent = nullptr);
    void build() override;
    void reload();
    // The settings as the fields hold them (checked by TWebSettings::Refusal).
    TWebSettings fields() const;
    // Saves and starts or stops the server; false (and says why) when refused or it cannot start.
    bool save();
    // Every table's code on A4 pages, as a PDF at `path`; false when it cannot be written.
    bool writeCodesSheet(const QString &path, QString *error = nullptr);

    QCheckBox *boxScan = nullptr, *boxKitchen = nullptr, *boxServe = nullptr, *boxAutoAccept = nullptr;
    QLineEdit *edtAddress = nullptr, *edtPort = nullptr, *edtCodeHost = nullptr, *edtKitchenAllow = nullptr;
    QPushButton *btnSave = nullptr, *btnKitchenKey = nullptr, *btnCodes = nullptr;
    QLabel *labState = nullptr, *labKitchen = nullptr;

    // After a save: the program starts or stops its server as the settings now say.
    std::function<void()> onSaved;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void showState();
    void newKitchenKey();
    void codesSheet();
    TDatabase &FDatabase;
    TWebService *FService;
};
