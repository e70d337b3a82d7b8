#pragma once

#include "common/built_on_show.h"

#include "catalogue/paged_list_window.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TDatabase;

// The dish list: soft delete; the ordering window follows its deletes.
class TForm_caipin : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TForm_caipin(TDatabase &db, QWidget *parent = nullptr);
};

// One specification row of the dish editor; its controls die with it.
class TSkuControlGroup {
public:
    TSkuControlGroup(QWidget *owner, int SkuId, const QString &name, const QString &price, bool IsNew, int n);
    ~TSkuControlGroup();
    void setTop(int top);

    int SkuId;
    QLineEdit *NameEdit;
    QLineEdit *PriceEdit;
    QPushButton *DeleteButton;
    bool IsNew;
    bool IsDeleted = false;

private:
    QLabel *FNameLabel;
    QLabel *FPriceLabel;
};

// The dish editor: one dish and its specifications.
class TForm_caipin_edit : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_caipin_edit(TDatabase &db, QWidget *parent = nullptr);
    ~TForm_caipin_edit() override;
    int editid = 0;
    std::function<void()> onSaved; // the list and the ordering window reload

    void LoadCid();
    int GetMaxSortValue();
    void ClearForm();
    void LoadDataToForm();
    void AddSkuControl(int SkuId, const QString &SkuName, const QString &SkuPrice, bool IsNew);
    void btnAddSkuClick() { AddSkuControl(0, QString(), QStringLiteral("0"), true); }
    void SkuDeleteButtonClick(QPushButton *button);
    void RearrangeSkuControls();
    void ClearSkuControls();
    bool ValidateForm();
    bool SaveDataFromForm();
    void btnAddClick();

    const std::vector<std::unique_ptr<TSkuControlGroup>> &skuRows() const { return FSkuControls; }

    QLineEdit *edtTitle = nullptr, *edtPrice = nullptr, *edtSort = nullptr;
    QComboBox *com_cid = nullptr;
    QCheckBox *chk_iszk = nullptr; // 参与整单折扣
    QScrollArea *scrollSpecs = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build() override; // the controls, on first show
    TDatabase *FDatabase = nullptr;
    std::vector<std::unique_ptr<TSkuControlGroup>> FSkuControls;
    QWidget *FSkuArea = nullptr;
    int FNextSkuTop = 10;
    int FSkuNumber = 0; // rows added since the area was last cleared: names never repeat
};
