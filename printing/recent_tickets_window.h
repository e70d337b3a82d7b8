#pragma once

#include "common/built_on_show.h"

#include "printing/ticket_log.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class TDatabase;
class TTicketPrinter;

// 最近小票: the tickets the program sent, newest first, with what became of each (a failed one
// in red, its reason beside it); the one chosen is printed again as it was.
class TForm_tickets : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    TForm_tickets(TDatabase &db, QWidget *parent = nullptr);
    void setTicketPrinter(TTicketPrinter *printer) { FPrinter = printer; }
    void build() override; // the controls, on first show or use
    void reload();
    void reprintSelected();

    QTableWidget *tblTickets = nullptr;
    QPushButton *btnReprint = nullptr;
    QPushButton *btnRefresh = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDatabase &FDatabase;
    TTicketPrinter *FPrinter = nullptr;
    QList<ticketlog::TTicket> FTickets;
};
