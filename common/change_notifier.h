#pragma once

#include <QObject>

// What changed in the data, announced by the service that changed it once its unit of work is
// committed (data/announce.h); each window that shows it listens and reads it again. One notifier
// for the program.
class TChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static TChangeNotifier &program();

signals:
    // A table's row or lines changed (open, guests, order, status, settle, clear); 0: the tables
    // themselves were added, edited or deleted.
    void deskChanged(int deskId);
    // Dishes, specifications or dish categories changed.
    void catalogueChanged();
    // A settled order was written, reopened or deleted.
    void ordersChanged();
};
