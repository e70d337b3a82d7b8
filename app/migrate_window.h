#pragma once

#include "common/built_on_show.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 迁移到服务器数据库: the folder's qorpos.db copied into an empty PostgreSQL database that the
// restaurant's tills then share (every table, the ids kept, checked by rows and sums), and this
// till set to use it from its next start.
class TForm_migrate : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_migrate(QWidget *parent = nullptr);
    void build() override; // the controls, on first show or use
    void btnTestClick();
    bool btnMigrateClick();

    QLineEdit *edtServer = nullptr;
    QCheckBox *chkUseServer = nullptr;
    QPushButton *btnTest = nullptr, *btnMigrate = nullptr;
    QTableWidget *tblTables = nullptr;
    QLabel *labStatus = nullptr;

private:
    QString connectionOrSay(); // the checked setting, or empty after saying what is wrong
    void say(const QString &text, bool failed);
};
