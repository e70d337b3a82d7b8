#include "app/data_opening.h"

#include "app/startup.h"
#include "common/change_notifier.h"
#include "common/paths.h"
#include "data/database.h"
#include "data/program_database.h"
#include "data/query_builder.h"
#include "platform/program_door.h"

#include <QDebug>

#include <exception>

TDataOpening::TOpened::TOpened() = default;
TDataOpening::TOpened::TOpened(TOpened &&) noexcept = default;
TDataOpening::TOpened &TDataOpening::TOpened::operator=(TOpened &&) noexcept = default;
TDataOpening::TOpened::~TOpened() = default; // the database before the lock

TDataOpening::TDataOpening(const QString &programFolder) : FFolder(programFolder)
{
    if (FFolder.isEmpty())
        return;
    // The announcements of committed changes are the windows' thread's: made here, before the
    // thread could be the first to ask for them.
    TChangeNotifier::program();
    FThread = std::thread([this] { run(); });
}

TDataOpening::~TDataOpening()
{
    if (FThread.joinable())
        FThread.join();
}

void TDataOpening::run()
{
    try {
        setProgramFolder(FFolder);
        if (!ProgramFolderReady() || ProgramDatabaseIsServer())
            return;
        TOpened opened;
        opened.lock = std::make_unique<platform::TDataFolderLock>(softpath);
        if (!opened.lock->held())
            return;
        // The door at once: a second start asks through it for this one to come forward, and it
        // waits only briefly for a door to be there.
        opened.door = std::make_unique<platform::TDoorSocket>(softpath);
        opened.database = OpenUsableProgramDatabase(&opened.unusable);
        // A floor without a table is offered the sample tables first: the window reads it after.
        if (opened.database && TQueryBuilder(*opened.database, QStringLiteral("qor_desk")).Count() > 0) {
            TFloorStart floor;
            floor.sampleDesks = menuservice::CountSampleDesks(*opened.database);
            floor.categories = menuservice::LoadDeskCategories(*opened.database);
            floor.desks = menuservice::LoadFloorDesks(*opened.database, 0);
            opened.floor = std::move(floor);
        }
        FOpened = std::move(opened);
    } catch (const std::exception &e) {
        // Whatever went wrong here goes wrong again in the window's own start, which says so.
        qDebug() << "start: the data is opened by the window:" << e.what();
        FOpened.reset();
    }
}

std::optional<TDataOpening::TOpened> TDataOpening::take(const QString &programFolder)
{
    if (FThread.joinable())
        FThread.join();
    std::optional<TOpened> opened = std::exchange(FOpened, std::nullopt);
    if (programFolder != FFolder)
        return std::nullopt; // another folder after all: what was held is let go here
    return opened;
}
