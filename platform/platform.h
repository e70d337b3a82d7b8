#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <thread>

// What the operating system gives the program, behind one small interface so the rest of the
// program stays the same everywhere. Linux implementation in platform_linux.cpp.
class QObject;

namespace platform {

// A program file's name with the platform's executable suffix ("qorpos" here).
QString executableName(const QString &base);

// The running program's own folder, as QCoreApplication::applicationDirPath() gives it once the
// application exists, and readable before it does ("" when it cannot be told).
QString executableFolder();

// Writable places to move a non-writable installation to, in the order they are tried; each ends
// in the folder "brelvaware" and a "/".
QStringList relocationCandidates();
// Tests point the candidates at folders of their own; an empty function restores the real list.
void setRelocationCandidatesForTest(std::function<QStringList()> provider);

// Whether a program folder is an installed package's (<prefix>/bin beside
// <prefix>/share/applications/qorpos.desktop); its program then keeps its data in the per-user
// folder, the first of the relocation candidates.
bool isInstalledLayout(const QString &programFolder);
// The data folder of the program in programFolder when that folder can be written.
QString dataFolderFor(const QString &programFolder);

// Starts a program in the given working folder without waiting for it; false when it cannot start.
bool startDetached(const QString &program, const QString &workingFolder);

// A program file's four-part version, read from the marker its build carries ("" when none).
QString GetVersion(const QString &fileName);
// The marker text a deliverable embeds so GetVersion can read it without running the file.
#define QORPOS_VERSION_MARKER "QORPOS-FILE-VERSION:"

// Ends every running process of this user whose program file has this name and lies in the given
// folder; programs of the same name elsewhere or of other users are left alone. Returns how many
// were ended. (The program ends its own updater with it; a till is asked, never ended.)
int EndProcess(const QString &fileName, const QString &folder);

// The machine's identifier: /etc/machine-id written as a GUID; "" when there is none.
QString machineGuid();
// Hardware addresses: the first real network adapter's, then any adapter's from /sys.
QString adapterAddress();
QString sysfsAddress();

// Opens a file or address with the desktop's default program.
bool openUrl(const QString &url);
// The user's desktop folder.
QString desktopFolder();

// Files and folders the process makes from now on are its user's alone (umask 077): the data, the
// settings, the backups, exports.
void restrictNewFilesToOwner();

// The system's font configuration read on a thread of its own, begun before the application
// exists and waited for once it does, before the first text: on a display the application's own
// start mostly waits for the display, and the two overlap (where the toolkit does not read a font
// configuration this does nothing). The locale the application takes from the environment is taken
// here first, so that it does not change while the configuration is read.
class TFontConfigurationAhead {
public:
    TFontConfigurationAhead();
    ~TFontConfigurationAhead() { wait(); }
    TFontConfigurationAhead(const TFontConfigurationAhead &) = delete;
    TFontConfigurationAhead &operator=(const TFontConfigurationAhead &) = delete;
    void wait();

private:
    std::thread FThread;
};

// A module of the program's own (libqorpos_charts.so, …) from beside the program or, installed,
// from ../lib/qorpos: the entry point it exports, or null when it is not there (said once in the
// debug output).
QFunctionPointer moduleEntry(const QString &fileName, const char *entry);

// When the process is asked to end — SIGTERM (a shutdown, `kill`), SIGHUP (the session or terminal
// gone), SIGINT — `then` runs on the event loop of context's thread instead of the process dying,
// so the program can close as its close box does (with its backup). Installed once.
void onTerminationRequest(QObject *context, std::function<void()> then);

// Sends what the program has drawn to the display now, without running the event loop (a window
// painted while the program waits on something shows at once).
void flushToDisplay();

} // namespace platform
