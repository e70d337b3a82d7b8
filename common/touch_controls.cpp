#include "common/touch_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
constexpr int kTickBox = 26;

// The item views' tick boxes drawn large; the text is laid out after them, so it is not covered.
class TLargeTickStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return kTickBox;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A tap anywhere on a tickable cell of its column flips the tick: once per tap (the view's own
// handling of the box is not reached, so a tap on the box does not flip it twice).
class TTapToTick : public QStyledItemDelegate {
public:
    TTapToTick(int column, QObject *parent) : QStyledItemDelegate(parent), FColumn(column) {}
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        if (index.column() != FColumn || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return false; // the row is chosen as usual
        case QEvent::MouseButtonDblClick:
            return true; // the second tap of a quick pair flips it back on its release, not more
        case QEvent::MouseButtonRelease: {
            const auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() != Qt::LeftButton || !option.rect.contains(m->position().toPoint()))
                return false;
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        default:
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
    }

private:
    int FColumn;
};
} // namespace

void fingertipSized(QWidget *w)
{
    w->setMinimumSize(std::max(w->minimumWidth(), kFingertip), std::max(w->minimumHeight(), kFingertip));
}

void drawAsToggle(QAbstractButton *button)
{
    fingertipSized(button);
    const QString kind = QString::fromLatin1(button->metaObject()->className());
    button->setStyleSheet(QStringLiteral("%1 { background: white; border: 1px solid #9e9e9e; border-radius: 4px; padding: 0 8px; }"
                                         "%1:checked { background: #1e9fff; color: white; border-color: #1277c9; }"
                                         "%1:disabled { color: #9e9e9e; background: #f2f2f2; }"
                                         "%1::indicator { width: 0px; height: 0px; border: none; background: transparent; image: none; }")
                              .arg(kind));
}

void largeTick(QAbstractButton *checkBox)
{
    fingertipSized(checkBox);
    checkBox->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(kTickBox));
}

int growRowsForTouch(QWidget *container)
{
    const auto tapped = [](QWidget *w) {
        return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w);
    };
    // Lists and other tall parts are not rows: each keeps its bottom and gives way at its top to
    // what the rows above it grew.
    QList<QWidget *> rows, tall;
    for (QObject *o : container->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow())
            (w->height() > 3 * kFingertip && !tapped(w) ? tall : rows) << w;
    std::stable_sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QList<std::pair<int, int>> grownAt; // (original bottom of a row, shift below it)
    int shift = 0;
    qsizetype i = 0;
    while (i < rows.size()) {
        // A row: everything that starts before the first one's bottom.
        int bottom = rows[i]->geometry().bottom();
        qsizetype end = i + 1;
        while (end < rows.size() && rows[end]->y() <= bottom) {
            bottom = std::max(bottom, rows[end]->geometry().bottom());
            ++end;
        }
        int grow = 0;
        QList<int> grownFrom;
        for (qsizetype k = i; k < end; ++k)
            if (tapped(rows[k]) && rows[k]->height() < kFingertip) {
                grow = std::max(grow, kFingertip - rows[k]->height());
                grownFrom << rows[k]->height();
            }
        for (qsizetype k = i; k < end; ++k) {
            QWidget *w = rows[k];
            QRect g = w->geometry().translated(0, shift);
            if (tapped(w)) {
                g.setHeight(std::max(g.height(), kFingertip));
                g.setWidth(std::max(g.width(), kFingertip));
                if (w->inherits("QCheckBox"))
                    largeTick(static_cast<QAbstractButton *>(w));
            } else if (grownFrom.contains(g.height())) {
                g.setHeight(g.height() + grow); // a field's caption stays beside it
            } else {
                g.translate(0, grow / 2); // a caption of another height: in the middle of the row
            }
            w->setGeometry(g);
        }
        shift += grow;
        grownAt << std::pair{bottom, shift};
        i = end;
    }
    for (QWidget *w : tall) {
        int above = 0;
        for (const auto &[rowBottom, shiftBelow] : grownAt)
            if (rowBottom < w->y())
                above = shiftBelow;
        w->setGeometry(w->geometry().adjusted(0, above, 0, 0));
    }
    return shift;
}

void largeTicks(QAbstractItemView *view, int column)
{
    auto *style = new TLargeTickStyle;
    style->setParent(view);
    view->setStyle(style);
    view->setItemDelegateForColumn(column, new TTapToTick(column, view));
}
