/*
 * Checks the dialog's look without starting its engine: the title that goes with each mode, then
 * the geometry, colours and window mask that InitLayout sets up for a fixed size.
 */
#include "ui/ruzuroruzaza.h"

#include <QBitmap>
#include <QLabel>

#include <gtest/gtest.h>

TEST(Dialog, TitleLabelFollowsTheMode)
{
    RUZuroRuzaza dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), "RUZuroRuzazaClass");
    EXPECT_EQ(dialog.windowTitle(), "RUZuroRuzaza");
    dialog.SetUpdateMode(false);
    EXPECT_EQ(dialog.TitleLabel()->text(), "Mirabo安装程序");
    EXPECT_FALSE(dialog.IsUpdateMode());
    dialog.SetUpdateMode(true);
    EXPECT_EQ(dialog.TitleLabel()->text(), "升级程序");
    EXPECT_TRUE(dialog.IsUpdateMode());
}

TEST(Dialog, LayoutDrawsTheTitleStripAndRoundsTheCorners)
{
    RUZuroRuzaza dialog(nullptr);
    dialog.setFixedSize(723, 462);
    dialog.SetUpdateMode(false);
    dialog.InitLayout();

    EXPECT_EQ(dialog.TitleBar()->geometry(), QRect(0, 0, 723, 30));
    EXPECT_EQ(dialog.TitleBar()->palette().color(QPalette::Window), QColor("#383F50"));
    EXPECT_TRUE(dialog.TitleBar()->autoFillBackground());
    EXPECT_EQ(dialog.TitleLabel()->pos(), QPoint(20, 10));
    EXPECT_EQ(dialog.TitleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // In a window of 723 by 462 the last pixel is (722, 461). Two opposite corner pixels must be
    // cut off, while (2, 2) must remain, which keeps the rounding small.
    const QRegion mask = dialog.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(722, 461)));
    EXPECT_TRUE(mask.contains(QPoint(2, 2)));
    EXPECT_TRUE(mask.contains(QPoint(361, 230)));
}
