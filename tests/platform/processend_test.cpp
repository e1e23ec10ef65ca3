/*
 * Runs EndProcess in gtest death-test children and checks the exit code each leaves.
 */
#include "platform/processend.h"

#include <gtest/gtest.h>

TEST(ProcessEnd, EndsAtOnceWithTheGivenCode)
{
    EXPECT_EXIT(platform::EndProcess(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(platform::EndProcess(3), ::testing::ExitedWithCode(3), "");
}
