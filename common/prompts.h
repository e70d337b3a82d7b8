#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Every modal message box and OK/Cancel confirmation of the program goes through here, so a test
// can answer them from a script and read back what was asked.

enum class TPromptKind { Message, OkCancel, Text, SaveFile, OpenFile };

struct TPromptCall {
    TPromptKind kind;
    QString text;
    QString caption;
    QString *reply = nullptr; // a text question: what was typed (starts as the suggested text)
};

inline const QString kPromptCaption = QStringLiteral("友情提示");

// Returns true for OK. An empty function restores the real message boxes.
using TPromptAnswerer = std::function<bool(const TPromptCall &)>;
void setPromptAnswerer(TPromptAnswerer answerer);
const QList<TPromptCall> &promptLog();
void clearPromptLog();

// A modal box with one OK button and no icon.
void messageBox(QWidget *parent, const QString &text, const QString &caption);
// A modal OK/Cancel confirmation; true when the user chose OK.
bool askOkCancel(QWidget *parent, const QString &text, const QString &caption = kPromptCaption);
// A modal question with one line to type; the text typed on OK, nothing on Cancel.
std::optional<QString> askText(QWidget *parent, const QString &text, const QString &caption = kPromptCaption, const QString &suggested = {});
// A number asked for: on the touch screen the keypad (with the field's refusals), else the text box.
struct TNumberField;
std::optional<QString> askNumber(QWidget *parent, const QString &text, const QString &caption, const QString &suggested, const TNumberField &field);
// A file to save to, chosen in the standard dialog (text: its caption, suggested: the proposed
// path, filter e.g. "CSV 文件 (*.csv)"); nothing when cancelled.
std::optional<QString> askSaveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);
// A file to open, chosen in the standard dialog; nothing when cancelled.
std::optional<QString> askOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
// The standard box: caption "友情提示", one OK button, no icon.
void laybox(const QString &text, QWidget *parent);
