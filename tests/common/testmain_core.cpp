/*
 * Runs the GoogleTest tests under a QCoreApplication, with child processes tied to the program's
 * life.
 */
#include <QCoreApplication>

#include "common/childprocesses.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::childprocesses::EndWithTheTestProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
