#pragma once

#include "table/line_notes.h"

#include <QDialog>

class QAbstractButton;
class QLineEdit;

// 做法: the notes a line is made with, chosen among the presets its dish's category is offered
// (any number of them) and one typed note. Opened with the line's notes; notes() is the choice.
class TNotesDialog : public QDialog {
    Q_OBJECT
public:
    TNotesDialog(const QString &dish, const QList<TNotePreset> &presets, const TLineNotes &current, QWidget *parent = nullptr);
    TLineNotes notes() const;
    QLineEdit *edtOwnNote = nullptr;

private:
    QList<TNotePreset> FPresets;
    QList<QAbstractButton *> FChoices;
};
