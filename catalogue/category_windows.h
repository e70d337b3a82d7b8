#pragma once

#include "common/built_on_show.h"

#include "catalogue/paged_list_window.h"

#include <functional>
#include <memory>

class QLineEdit;
class TDatabase;

// The two category lists: hard delete, 32 px rows.
class TForm_caipin_class : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TForm_caipin_class(TDatabase &db, QWidget *parent = nullptr);
};

class TForm_desk_class : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TForm_desk_class(TDatabase &db, QWidget *parent = nullptr);
};

// A category editor: a name and a sort number. The two category tables differ only in their
// captions and in whether the sort text is trimmed before it is checked.
class TCategoryEditor : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    int editid = 0;
    std::function<void()> onSaved; // the list reloads

    void ClearForm();
    void LoadDataToForm();
    bool ValidateForm();
    void SaveDataFromForm();
    void btnAddClick();
    int GetMaxSortValue();

    QLineEdit *edtTitle = nullptr;
    QLineEdit *edtSort = nullptr;

protected:
    void build() override; // the controls, on first show
    struct TKind {
        const char *objectName, *designCaption, *addCaption, *editCaption, *table;
        bool trimSort;
        int buttonWidth;
    };
    TCategoryEditor(TDatabase &db, const TKind &kind, QWidget *parent);
    ~TCategoryEditor() override;
    void showEvent(QShowEvent *event) override;

private:
    TKind FKind;
    TDatabase *FDatabase = nullptr;
};

class TForm_caipin_class_edit : public TCategoryEditor {
    Q_OBJECT
public:
    explicit TForm_caipin_class_edit(TDatabase &db, QWidget *parent = nullptr);
};

class TForm_desk_class_edit : public TCategoryEditor {
    Q_OBJECT
public:
    explicit TForm_desk_class_edit(TDatabase &db, QWidget *parent = nullptr);
};

// Shared by the editors: a named flat button.
class QPushButton;
class QComboBox;
QPushButton *editorButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry, const QColor &colour);
// The largest sort number ever used in a table (deleted rows included), 0 when none or on error.
int MaxSortValue(TDatabase *db, const QString &table);
// What every editor does when it opens: for a new row its add caption, an empty form and the next
// sort number after the table's highest; for a row its edit caption and the row as stored.
void openEditorFor(QWidget *editor, int editid, const QString &addCaption, const QString &editCaption, QLineEdit *sort, int maxSort,
                   const std::function<void()> &clearForm, const std::function<void()> &loadRow);
// Fills a category drop-down from a category table, each entry carrying its id; no entry chosen.
// False (with the builder's error) when the table cannot be read.
bool FillCategories(QComboBox *box, TDatabase *db, const QString &table, QString *error);
