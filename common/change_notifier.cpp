#include "common/change_notifier.h"

TChangeNotifier &TChangeNotifier::program()
{
    static TChangeNotifier notifier; // made on first use, on the thread that announces: the windows'
    return notifier;
}
