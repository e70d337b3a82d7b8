#pragma once

#include "common/built_on_show.h"

#include "catalogue/paged_list_window.h"

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class TDatabase;

// The table list: soft delete; a click on "排序号" edits as "编辑" does.
class TForm_desk : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TForm_desk(TDatabase &db, QWidget *parent = nullptr);
};

// The table editor.
class TForm_desk_edit : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_desk_edit(TDatabase &db, QWidget *parent = nullptr);
    ~TForm_desk_edit() override;
    int editid = 0;
    std::function<void()> onSaved; // the list and the floor reload

    void LoadCid();
    int GetMaxSortValue();
    void ClearForm();
    void LoadDataToForm();
    bool ValidateForm();
    bool SaveDataFromForm();
    void btnAddClick();

    QLineEdit *edtTitle = nullptr, *edtNumber = nullptr, *edtSort = nullptr;
    QComboBox *com_cid = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build() override; // the controls, on first show
    TDatabase *FDatabase = nullptr;
};
