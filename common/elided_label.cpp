/*
 * Fits text to a label's width, a single line through QFontMetrics and several through
 * QTextLayout. setElidedText applies the result to a QLabel, and TElidedLabel calls it for new
 * text and again on resize. It starts from the uncut FText each time, so a label that widens
 * regains words it had lost.
 */
#include "common/elided_label.h"

#include <QFontMetrics>
#include <QTextLayout>

QString elideLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return QString();
    const QFontMetrics fm(font);
    // Text with line breaks takes this path whatever maxLines says; its breaks become spaces.
    if (maxLines == 1 || text.contains(QLatin1Char('\n')))
        return fm.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width);

    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 2 the first pass stores a line, and the second finds one stored and takes
        // the rest.
        if (lines.size() == maxLines - 1) {
            // The last line we may use takes the rest of the text, cut at the width.
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void setElidedText(QLabel *label, const QString &text, int maxLines)
{
    const QString shown = elideLines(text, label->font(), label->width() - 2 * label->margin(), maxLines);
    label->setProperty("fullText", text);
    label->setText(shown);
    label->setToolTip(shown.contains(QChar(0x2026)) ? text : QString());
}

TElidedLabel::TElidedLabel(const QString &text, QWidget *parent, int maxLines) : QLabel(parent), FMaxLines(maxLines)
{
    setFullText(text);
}

void TElidedLabel::setFullText(const QString &text)
{
    FText = text;
    setElidedText(this, FText, FMaxLines);
}

QSize TElidedLabel::minimumSizeHint() const
{
    // A width of 1 lets a layout squeeze the label below its text's width.
    return QSize(1, QLabel::minimumSizeHint().height());
}

QSize TElidedLabel::sizeHint() const
{
    // Measured on FText, not on the cut text shown, so the label still asks for its full width.
    return QSize(fontMetrics().horizontalAdvance(FText) + 2 * margin(), QLabel::sizeHint().height());
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    setElidedText(this, FText, FMaxLines);
}
