// The qorpos program: creates its windows once and runs the event loop.
#include "platform/platform.h"
#include "common/prompts.h"
#include "common/widget_helpers.h"
#include "app/data_opening.h"
#include "app/main_window.h"
#include "app/window_registry.h"

#include <QApplication>
#include <QDebug>

#include <exception>

// The file version, read from the program file by the updater and the update check.
[[gnu::used]] static const char kFileVersion[] = QORPOS_VERSION_MARKER "25.11.11.2";

namespace {
// Errors that no window caught end up here: the user sees the text and the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            qDebug() << "unhandled error:" << e.what();
            messageBox(nullptr, QString::fromUtf8(e.what()), QStringLiteral("Tavrin点餐系统"));
        }
        return false;
    }
};
} // namespace

int main(int argc, char **argv)
{
    platform::restrictNewFilesToOwner();
    // While the toolkit starts: the font configuration read, and the program folder checked and
    // taken, its database opened and the floor read, each on a thread of its own.
    platform::TFontConfigurationAhead fonts;
    TDataOpening opening(platform::executableFolder());
    TApplication app(argc, argv);
    fonts.wait();
    loadProgramFonts();
    useProgramStyle();
    app.setApplicationName(QStringLiteral("qorpos"));
    app.setQuitOnLastWindowClosed(false); // only the main window's closing ends the program

    TWindowRegistry windows;
    windows.createAll(QCoreApplication::applicationDirPath(), &opening);
    Tform_main *main = windows.form_main();
    if (main->terminateRequested())
        return 0;
    // A shutdown, a lost session or `kill` closes the program as its close box does, with the day's
    // last backup, instead of ending it where it stands.
    platform::onTerminationRequest(main, [main] {
        if (main->isVisible())
            main->close();
    });
    main->show();
    return app.exec();
}
