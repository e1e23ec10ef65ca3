/*
 * Checks how a DPI becomes a stepped factor, how design pixels are scaled on the current screen,
 * and how the zoom widget reacts to a DPI change. The expected values follow QT_FONT_DPI, so the
 * variable must hold the DPI of the run. A GUI application must exist beforehand, since the
 * primary screen is queried.
 */
#include "ui/screenautozoom.h"

#include "support/talvolog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int TestDpi()
{
    return qEnvironmentVariableIntValue("QT_FONT_DPI");
}

} // namespace

TEST(Scale, FactorStepsByDpiRatio)
{
    struct Case
    {
        double dpi;
        double factor;
    };
    // The pairs around 105.6, 134.4, 153.6 and 172.8 DPI pin steps near the ratios 1.1, 1.4, 1.6
    // and 1.8; 134.4 itself already gets 1.5, and 288 DPI, a ratio of 3, stays at 2.0.
    const Case cases[] = {{96, 1.0},   {100, 1.0},  {105.5, 1.0}, {105.7, 1.25}, {120, 1.25},
                          {134.3, 1.25}, {134.4, 1.5}, {144, 1.5},  {153.5, 1.5},  {153.7, 1.75},
                          {168, 1.75}, {172.7, 1.75}, {172.9, 2.0}, {192, 2.0},    {288, 2.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScaleFactorForDpi(c.dpi), c.factor) << c.dpi << " DPI";
}

TEST(Scale, DesignPixelsAtTheScreensDpi)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), TestDpi());
    struct Expected
    {
        int dpi;
        int px723;
        int px100;
        int px87;
        int px30;
    };
    // Products are cut, not rounded: at 120 DPI 723 * 1.25 = 903.75 gives 903.
    const Expected table[] = {{96, 723, 100, 87, 30},
                              {120, 903, 125, 108, 37},
                              {144, 1084, 150, 130, 45},
                              {168, 1265, 175, 152, 52},
                              {192, 1446, 200, 174, 60}};
    for (const Expected& row : table) {
        if (row.dpi != TestDpi())
            continue;
        EXPECT_EQ(scale(723), row.px723);
        EXPECT_EQ(scale(100), row.px100);
        EXPECT_EQ(scale(87), row.px87);
        EXPECT_EQ(scale(30), row.px30);
        EXPECT_EQ(scale(0), 0);
        return;
    }
    FAIL() << "no expectations for " << TestDpi() << " DPI";
}

TEST(ScreenAutoZoom, DpiChangeLogsAndResizesWidgetsPlacedInIt)
{
    QTemporaryDir tmp;
    Talvo_Log log(1);
    log.SetMainDir(QFile::encodeName(tmp.path()).constData());
    log.Init("RUZuroRuzaza", 1000);

    TLScreenAutoZoom zoom(nullptr);
    EXPECT_DOUBLE_EQ(zoom.Scale(), TestDpi() / 96.0);
    zoom.SetLog(&log);
    auto* outer = new QWidget(&zoom);
    outer->resize(200, 100);
    auto* inner = new QLabel(outer);
    inner->resize(41, 21);
    inner->move(5, 7);

    zoom.ONLogicalDotsInchChanged(TestDpi() * 1.5);
    EXPECT_DOUBLE_EQ(zoom.Ratio(), 1.5);
    // Unlike ScaleFactorForDpi this value is not stepped: a run at 120 DPI changes to 180 and
    // gives 1.875, where the stepped factor would be 2.0.
    EXPECT_DOUBLE_EQ(zoom.Scale(), TestDpi() * 1.5 / 96.0);
    EXPECT_EQ(outer->size(), QSize(300, 150));
    // A nested widget is resized too, cut to whole pixels (41 * 1.5 = 61.5 gives 61), while its
    // position stays.
    EXPECT_EQ(inner->size(), QSize(61, 31));
    EXPECT_EQ(inner->pos(), QPoint(5, 7));

    QFile file(QString::fromLocal8Bit(log.CurrentFilePath().c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[L0]"));
    EXPECT_TRUE(text.trimmed().endsWith("11111"));
}
