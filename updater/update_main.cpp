// The update program: brings the program files in its folder up to date and starts qorpos again.
#include "updater/updater_window.h"
#include "common/paths.h"
#include "platform/platform.h"

#include "common/widget_helpers.h"

#include <QApplication>

[[gnu::used]] static const char kFileVersion[] = QORPOS_VERSION_MARKER "25.11.11.2";

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    loadProgramFonts();
    useProgramStyle();
    app.setApplicationName(QStringLiteral("update"));
    setProgramFolder(QCoreApplication::applicationDirPath());
    TUpdaterWindow form(softpath);
    form.show();
    form.FormCreate();
    return app.exec();
}
