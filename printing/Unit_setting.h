#pragma once

#include "myprint.h"
#include "tickets.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TPrintSurface;

// The settings window: shop texts, printers, ticket options and the layout values of both ticket
// kinds. The tickets read the current values from here, saved or not.
class TForm_setting : public QWidget {
    Q_OBJECT
public:
    explicit TForm_setting(TPrintSurface *surface, QWidget *parent = nullptr);

    TTicketSettings ticketSettings() const;
    TPrintSettings printSettings(const QString &kind) const; // "1" kitchen, else customer
    bool autoprint() const;
    // Prints a layout on the printer of its kind; the status text of the engine.
    QString print(const QString &layout, const QString &kind);

    void btnAddClick();
    void Button1Click();
    void Button2Click();

    QComboBox *box_kd = nullptr;
    QComboBox *box_cd = nullptr;

private:
    void FormCreate();
    QLineEdit *labelledEdit(QWidget *parent, const char *name, const QString &caption, const QRect &geometry, const QString &text,
                            int labelWidth = 100);
    QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
    QString edit(const char *name) const;
    bool checked(const char *name) const;

    TPrintSurface *FSurface;
};
