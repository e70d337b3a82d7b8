/*
 * Puts modal messages and questions to the user, with a log kept for the whole process. Once an
 * answerer is installed it replies in place of any window; without one a Qt dialog opens, or in
 * the touch layout an on-screen pad for text and numbers. Messages and confirmations share ask(),
 * while the text and file questions hand the answerer a pointer to a local reply that it may
 * overwrite. The log and the answerer are statics without a lock, so calls belong on the GUI
 * thread, as the widgets do.
 */
#include "common/prompts.h"

#include "common/number_pad.h"
#include "common/text_pad.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>

namespace {
// Built on first use, so it is ready whatever the order in which other files' statics are set up.
TPromptAnswerer &answerer()
{
    static TPromptAnswerer a;
    return a;
}

QList<TPromptCall> &log()
{
    static QList<TPromptCall> l;
    return l;
}

bool ask(QWidget *parent, TPromptKind kind, const QString &text, const QString &caption)
{
    const TPromptCall call{kind, text, caption};
    // Logged before it is answered, so an answerer that reads the log finds its own question last.
    log().append(call);
    if (answerer())
        return answerer()(call);

    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
    if (kind == TPromptKind::OkCancel) {
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        // Makes Escape and the title bar's close button count as 取消.
        box.setEscapeButton(cancel);
    } else {
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    }
    if (touchLayout()) // a fingertip's size on the touch screen
        for (QAbstractButton *b : box.buttons()) {
            b->setMinimumSize(96, 48);
            QFont f = b->font();
            f.setPointSize(12);
            b->setFont(f);
        }
    box.exec();
    // For added buttons exec() returns no standard button code, so the answer is read from the
    // clicked button's role.
    return box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
}
} // namespace

void setPromptAnswerer(TPromptAnswerer a)
{
    answerer() = std::move(a);
}

const QList<TPromptCall> &promptLog()
{
    return log();
}

void clearPromptLog()
{
    log().clear();
}

void messageBox(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, TPromptKind::Message, text, caption);
}

bool askOkCancel(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, TPromptKind::OkCancel, text, caption);
}

std::optional<QString> askText(QWidget *parent, const QString &text, const QString &caption, const QString &suggested)
{
    QString reply = suggested;
    const TPromptCall call{TPromptKind::Text, text, caption, &reply};
    // The logged copy carries no reply pointer: the log outlives this call, the local reply does
    // not.
    log().append(TPromptCall{TPromptKind::Text, text, caption});
    if (answerer())
        return answerer()(call) ? std::optional<QString>(reply) : std::nullopt;
    if (touchLayout()) { // no keyboard on the touch screen: the on-screen one
        // The pad takes at most 200 characters; a longer suggestion is cut to that when shown.
        TTextPad pad({text, false, false, 200, {}}, suggested, parent);
        pad.setWindowTitle(caption);
        if (pad.exec() != QDialog::Accepted)
            return std::nullopt;
        return pad.value();
    }

    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(text);
    dialog.setTextValue(suggested);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> askNumber(QWidget *parent, const QString &text, const QString &caption, const QString &suggested, const TNumberField &field)
{
    // With an answerer a number is asked as a Text prompt, and the field's limits are not applied.
    // The keypad below adds no log entry.
    if (answerer() || !touchLayout())
        return askText(parent, text, caption, suggested);
    TNumberField asked = field;
    asked.name = text;
    TNumberPad pad(asked, suggested, parent);
    pad.setWindowTitle(caption);
    if (pad.exec() != QDialog::Accepted)
        return std::nullopt;
    return pad.value();
}

std::optional<QString> askSaveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    QString reply = suggested;
    // File dialogs have no separate question text, so the caption fills both fields.
    const TPromptCall call{TPromptKind::SaveFile, caption, caption, &reply};
    log().append(TPromptCall{TPromptKind::SaveFile, caption, caption});
    if (answerer())
        return answerer()(call) ? std::optional<QString>(reply) : std::nullopt;
    const QString chosen = QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> askOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    // The reply starts as the folder, so an answerer has to write a file path into it before
    // returning true, or the folder itself comes back.
    QString reply = folder;
    const TPromptCall call{TPromptKind::OpenFile, caption, caption, &reply};
    log().append(TPromptCall{TPromptKind::OpenFile, caption, caption});
    if (answerer())
        return answerer()(call) ? std::optional<QString>(reply) : std::nullopt;
    const QString chosen = QFileDialog::getOpenFileName(parent, caption, folder, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void laybox(const QString &text, QWidget *parent)
{
    messageBox(parent, text, kPromptCaption);
}
