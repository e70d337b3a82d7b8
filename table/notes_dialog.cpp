/*
 * Shows a line's notes as toggle buttons plus one text field, and turns the state of those widgets
 * back into a notes list. The constructor takes the presets out of the current notes one by one;
 * whatever is left over goes into the text field. FChoices[i] is the button of FPresets[i], a
 * pairing notes() depends on. Nothing is stored here.
 */
#include "table/notes_dialog.h"

#include "common/number_pad.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNotesDialog::TNotesDialog(const QString &dish, const QList<TNotePreset> &presets, const TLineNotes &current, QWidget *parent)
    : QDialog(parent), FPresets(presets)
{
    setObjectName(QStringLiteral("NotesDialog"));
    setWindowTitle(QStringLiteral("做法"));
    const bool touch = touchLayout();
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("%1 的做法").arg(dish), this);
    QFont f = title->font();
    f.setPointSize(11);
    title->setFont(f);
    layout->addWidget(title);

    // The presets as toggles, four to a row; those of the line are on.
    TLineNotes rest = current;
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    for (int i = 0; i < presets.size(); ++i) {
        const TNotePreset &p = presets[i];
        const TLineNote note{p.title, p.price};
        auto *b = new QPushButton(notesText({note}), this);
        b->setObjectName(QStringLiteral("Note%1").arg(p.id));
        b->setCheckable(true);
        // removeOne both answers whether the line has this note and takes it out of rest, so a
        // preset already shown as a toggle does not turn up again in the text field.
        b->setChecked(rest.removeOne(note));
        if (touch)
            drawAsToggle(b);
        else
            b->setMinimumHeight(28);
        FChoices << b;
        // Preset 5, counting from 0, lands in row 5 / 4 = 1, column 5 % 4 = 1.
        grid->addWidget(b, i / 4, i % 4);
    }
    if (presets.isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("还没有做法，可在 菜品管理 → 做法口味 中添加"), this));
    layout->addLayout(grid);

    // One note of its own, as typed; what was not a preset comes back here.
    auto *own = new QHBoxLayout;
    own->addWidget(new QLabel(QStringLiteral("其他要求："), this));
    edtOwnNote = new QLineEdit(this);
    edtOwnNote->setObjectName(QStringLiteral("edtOwnNote"));
    edtOwnNote->setMaxLength(kMaxNoteLength);
    edtOwnNote->setPlaceholderText(QStringLiteral("如：少放葱（最多%1字）").arg(kMaxNoteLength));
    QStringList typed;
    for (const TLineNote &n : rest)
        typed << n.title;
    // Several leftover notes become one text, parted by "，" and cut to the limit the field has.
    edtOwnNote->setText(typed.join(QStringLiteral("，")).left(kMaxNoteLength));
    attachTextPad(edtOwnNote, {QStringLiteral("其他要求"), false, false, kMaxNoteLength, {}});
    if (touch)
        fingertipSized(edtOwnNote);
    own->addWidget(edtOwnNote, 1);
    layout->addLayout(own);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {ok, cancel}) {
        b->setMinimumSize(touch ? QSize(96, 48) : QSize(75, 28));
        buttons->addWidget(b);
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    setMinimumWidth(touch ? 520 : 420);
}

// Chosen presets come first, in preset order, then the typed note. It reads the widgets as they
// stand, so it gives a list after a cancel too; the dialog's result tells whether to use it.
TLineNotes TNotesDialog::notes() const
{
    TLineNotes out;
    for (int i = 0; i < FChoices.size(); ++i)
        if (FChoices[i]->isChecked())
            out << TLineNote{FPresets[i].title, FPresets[i].price};
    // Trimming comes before the cut, so leading spaces do not use up the length, and a text of
    // spaces alone adds no note.
    const QString own = edtOwnNote->text().trimmed().left(kMaxNoteLength);
    if (!own.isEmpty())
        out << TLineNote{own, TMoney()};
    return out;
}
