#include "windowregistry.h"

#include "Unit_desk_open.h"
#include "Unit_diancan.h"
#include "Unit_setting.h"
#include "printsurface_qt.h"

#include <QAction>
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
    FPrintSurface = std::make_unique<TQtPrintSurface>();
    FForm_setting = std::make_unique<TForm_setting>(FPrintSurface.get());
    FForm_desk_open = std::make_unique<TForm_desk_open>(FForm_main.get(), FForm_diancan.get());
    FForm_desk_open->setTicketPrinter(FForm_setting.get());

    // Menu entries whose windows exist open them, centred on the main window.
    Tform_main *main = FForm_main.get();
    auto entry = [main](const char *name, QWidget *window) {
        auto *action = main->findChild<QAction *>(QString::fromUtf8(name));
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, window, [main, window] {
            window->move(main->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
            window->show();
            window->raise();
            window->activateWindow();
        });
    };
    entry("N7", FForm_setting.get());

    // A card opens its table; a confirmation in the ordering window reloads the open table's lines.
    QObject::connect(FForm_main.get(), &Tform_main::deskClicked, FForm_desk_open.get(), &TForm_desk_open::openFor);
    QObject::connect(FForm_diancan.get(), &TForm_diancan::ordersConfirmed, FForm_desk_open.get(), &TForm_desk_open::LoadOrderDetails);
}
