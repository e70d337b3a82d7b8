#include "common/widget_helpers.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --qorpos-test-server=DIR: the suite runs on the tests' PostgreSQL cluster of that socket folder.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--qorpos-test-server=")) {
            qputenv("QORPOS_TEST_SERVER", arg.mid(21));
            for (int j = i; j < argc - 1; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    loadProgramFonts(); // the faces the program draws with
    return RUN_ALL_TESTS();
}
