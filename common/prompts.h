#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Every modal message box and OK/Cancel confirmation of the program goes through here, so a test
// can answer them from a script and read back what was asked.

enum class TPromptKind { Message, OkCancel };

struct TPromptCall {
    TPromptKind kind;
    QString text;
    QString caption;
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
// The standard box: caption "友情提示", one OK button, no icon.
void laybox(const QString &text, QWidget *parent);
