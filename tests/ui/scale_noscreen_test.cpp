#include "ui/screenautozoom.h"

#include <gtest/gtest.h>

// Without a GUI application there is no screen, and every scaled value is 0.
TEST(Scale, WithoutScreensEverythingIsZero)
{
    EXPECT_EQ(scale(723), 0);
    EXPECT_EQ(scale(1), 0);
}
