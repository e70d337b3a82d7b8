#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPainter;
class QRectF;
class TDatabase;

// 本桌二维码: the table's scan-to-order code as it stands now, large enough to scan from the screen
// (the code changes when the table is settled or cleared, so the next party is shown the new one).
class TTableCodeDialog : public QDialog
{
    Q_OBJECT
  public:
    TTableCodeDialog(TDatabase &db, int deskId, const QString &title, QWidget *parent = nullptr);
    QString url() const { return FUrl; } // empty when no code could be made (and why shows)
    QLabel *labCode = nullptr;
    // The code as an image of `modulePixels` per module with its quiet zone; null when none.
    static QImage codeImage(const QString &text, int modulePixels);
    // The code drawn into the square (a printed sheet: modules at fractions of a dot), a quiet zone
    // of four modules round it; false when none could be made (the module missing, a text too long).
    static bool paintCode(QPainter &painter, const QRectF &square, const QString &text);

  private:
    QString FUrl;
};
