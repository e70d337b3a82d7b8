#pragma once

#include <QLabel>

// Names that may be longer than their place: cut to a number of lines, the last one ending in
// "…", the whole text in the tooltip. The figures beside them stay in labels of their own.

// The text broken into at most maxLines lines of the given width; the last line is elided when
// the text does not fit. Lines are joined with "\n".
QString elideLines(const QString &text, const QFont &font, int width, int maxLines);

// Sets a fixed-size label's text, elided to its width and maxLines; the full text is kept in the
// property "fullText" and the tooltip (the tooltip only when something was cut).
void setElidedText(QLabel *label, const QString &text, int maxLines = 1);

// A label that elides again whenever its width changes (rows that follow their list's width).
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(const QString &text, QWidget *parent = nullptr, int maxLines = 1);
    void setFullText(const QString &text);
    QString fullText() const { return FText; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString FText;
    int FMaxLines;
};
