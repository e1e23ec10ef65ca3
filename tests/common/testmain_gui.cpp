/*
 * Runs the GoogleTest tests under a QApplication, whose platform and DPI variables must be set
 * before it is constructed.
 */
#include <QApplication>

#include "common/childprocesses.h"

#include <gtest/gtest.h>

#include <cstring>

// "--dpi=N" makes the offscreen screen report N logical DPI; it is taken out of the arguments.
static void TakeDpiArgument(int* argc, char** argv)
{
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        // "--dpi=144" puts "144" into the variable. Other arguments move down in place, which
        // works because kept never passes i.
        if (std::strncmp(argv[i], "--dpi=", 6) == 0)
            qputenv("QT_FONT_DPI", argv[i] + 6);
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    argv[kept] = nullptr;
}

int main(int argc, char** argv)
{
    TakeDpiArgument(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only a default: a value from --dpi or the caller's environment stays.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    testsupport::childprocesses::EndWithTheTestProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
