#pragma once

#include "common/built_on_show.h"
#include "table/line_notes.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;

// 做法口味: the notes and modifiers the waiters are offered (名称, 加价 — 0 for a plain note — and the
// dish category they belong to, or every category).
class TForm_notes : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_notes(TDatabase &db, QWidget *parent = nullptr);
    void build() override;
    void reload();

    QTableWidget *tblNotes = nullptr;
    QLineEdit *edtNoteTitle = nullptr;
    QLineEdit *edtNotePrice = nullptr;
    QComboBox *cmbNoteCategory = nullptr;
    QPushButton *btnNewNote = nullptr, *btnSaveNote = nullptr, *btnDeleteNote = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rowChosen(int row);
    void save();
    void remove();
    TDatabase &FDatabase;
    QList<TNotePreset> FPresets;
    int FEditId = 0;
};
