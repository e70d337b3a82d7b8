#include "windowregistry.h"

#include "Unit_desk_open.h"
#include "Unit_diancan.h"
#include "unit_main.h"

TWindowRegistry::TWindowRegistry() = default;

// Later windows go first: they may still talk to the main window while they close.
TWindowRegistry::~TWindowRegistry() = default;

void TWindowRegistry::createAll(const QString &programFolder)
{
    FForm_main = std::make_unique<Tform_main>(programFolder);
    if (FForm_main->terminateRequested())
        return;
    FForm_diancan = std::make_unique<TForm_diancan>(FForm_main.get());
    FForm_desk_open = std::make_unique<TForm_desk_open>(FForm_main.get(), FForm_diancan.get());

    // A card opens its table; a confirmation in the ordering window reloads the open table's lines.
    QObject::connect(FForm_main.get(), &Tform_main::deskClicked, FForm_desk_open.get(), &TForm_desk_open::openFor);
    QObject::connect(FForm_diancan.get(), &TForm_diancan::ordersConfirmed, FForm_desk_open.get(), &TForm_desk_open::LoadOrderDetails);
}
