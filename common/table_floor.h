#pragma once

#include "common/money.h"
#include "common/states.h"

#include <QString>

class QWidget;
class TChangeNotifier;

// What the windows that change a table need of the table floor: update one card in place, or
// reload every card. The main window is the one floor.
class TDeskFloor {
public:
    virtual ~TDeskFloor() = default;
    virtual void UpdateDeskInfo(int DeskID, const QString &DeskTitle, const QString &DeskBH, const QString &DeskNums,
                                TDeskStat DeskStatus, TMoney DeskPrice) = 0;
    virtual void RefreshAllDesks() = 0;
    virtual QWidget *floorWindow() = 0; // windows open centred on it
    virtual TChangeNotifier *changes() = 0; // where a window says what it changed
};
