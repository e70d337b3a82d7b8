#pragma once

#include <QScrollArea>

class QLabel;

// A row of category labels wider than its place: it scrolls with the wheel, by dragging (mouse
// or finger) and with a bar below the labels. The bar never covers them: while it is needed the
// strip grows by its height. A press and release without a drag is a click on the label under it.
class TCategoryStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit TCategoryStrip(int labelsHeight, QWidget *parent = nullptr);

    // The labels' parent; the owner places the labels on it and sets its width.
    QWidget *labelPanel() const { return FPanel; }
    void setPanelWidth(int width);
    // Scrolls the least needed to show the whole label.
    void showLabel(QWidget *label);
    bool dragging() const { return FDragging; }

signals:
    void labelClicked(QLabel *label);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();

    QWidget *FPanel;
    int FLabelsHeight;
    bool FPressed = false;
    bool FDragging = false;
    int FPressX = 0;
    int FPressValue = 0;
};
