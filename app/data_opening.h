#pragma once

#include "table/menu_service.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <thread>

class TDatabase;
namespace platform {
class TDataFolderLock;
class TDoorSocket;
}

// The floor as it stood when the start read it: the tables of every category, the categories and
// the number of sample tables.
struct TFloorStart {
    QList<TFloorDesk> desks;
    QList<TCategoryItem> categories;
    int sampleDesks = 0;
};

// What a start does with its data before the floor can be drawn, begun on a thread of its own as
// the program starts, while the toolkit and the windows are made: the program folder checked and
// taken (one program per folder), its database opened, checked and given this version's tables,
// and the floor read. The main window takes what was done when it comes to it. Whatever needs a
// word with the user — a folder to move, a folder another program holds, an empty floor (the
// sample tables are offered) — and a database on a server (its connection belongs to the window's
// thread) is left to the main window, which does it as a start without this would. A database that
// cannot be used is handed over with its cause, for the window to say (opened again, a file another
// till keeps busy would be waited for twice).
//
// Until take() the thread owns the program-folder globals (softpath, sqlitename, inipath): nothing
// before the main window's start reads them.
class TDataOpening {
public:
    explicit TDataOpening(const QString &programFolder);
    ~TDataOpening(); // waits for the thread; lets go of whatever was not taken
    TDataOpening(const TDataOpening &) = delete;
    TDataOpening &operator=(const TDataOpening &) = delete;

    struct TOpened {
        std::unique_ptr<platform::TDataFolderLock> lock;
        std::unique_ptr<platform::TDoorSocket> door; // open from the moment the folder is taken
        std::unique_ptr<TDatabase> database; // null when it cannot be used: see unusable
        QString unusable;                    // why not, for ProgramDatabaseUnusable
        std::optional<TFloorStart> floor;    // none when the window reads it itself
        TOpened();
        TOpened(TOpened &&) noexcept;
        TOpened &operator=(TOpened &&) noexcept;
        ~TOpened();
    };
    // Waits for the thread: the folder taken and its database opened (or why it cannot be), when
    // the thread got that far for this same folder; otherwise nothing, and nothing held (the window
    // starts as it would without). Once only.
    std::optional<TOpened> take(const QString &programFolder);

private:
    void run();

    QString FFolder;
    std::optional<TOpened> FOpened;
    std::thread FThread;
};
