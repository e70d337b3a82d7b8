#pragma once

#include <QObject>

// What changed in the data, announced once by whoever changed it; each window that shows it reads
// it again. One notifier for the program, owned by the main window.
class TChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A table's row or lines changed (open, guests, order, status, settle, clear); 0: the tables
    // themselves were added, edited or deleted.
    void deskChanged(int deskId);
    // Dishes, specifications or dish categories changed.
    void catalogueChanged();
    // A settled order was written, reopened or deleted.
    void ordersChanged();
};
