#include "common/touch_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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

void largeTicks(QAbstractItemView *view, int column)
{
    auto *style = new TLargeTickStyle;
    style->setParent(view);
    view->setStyle(style);
    view->setItemDelegateForColumn(column, new TTapToTick(column, view));
}
