#include "windowregistry.h"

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
}
