// The compiled-in pictures and the font the Chinese texts are drawn in.
#include "ui/fonts.h"
#include "ui/resources.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The load call comes before the read because the path names compiled-in data. A name that is not
// found gives a null image of size 0 x 0, so the size test reports it. Format_RGB32 makes pixel()
// return opaque values, which lets a whole QRgb be compared with qRgb().
QImage Picture(const char* name)
{
    EnsureResourcesLoaded();
    return QImage(QStringLiteral(":/RUZuroRuzaza/") + QLatin1String(name)).convertToFormat(QImage::Format_RGB32);
}

// Compares channel by channel with a colour given as #RRGGBB text; a difference equal to the
// tolerance still passes.
bool Near(QRgb pixel, const char* colour, int tolerance)
{
    const QColor expected(colour);
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance &&
           qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    // Both loops include the last row and column, as QRect::bottom() is top + height - 1. The area
    // is not clipped, so it must lie inside the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

bool IsWhite(QRgb pixel)
{
    // 236 is the lowest channel value that passes, so nearly white pixels count too.
    return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
}

} // namespace

TEST(Pictures, AllEightAreCompiledInAtTheirSizes)
{
    struct Row
    {
        const char* name;
        QSize size;
    };
    const Row rows[] = {{"UpdateBkg.BMP", {729, 431}}, {"logo.BMP", {60, 60}},       {"bitmap2.bmp", {20, 20}},
                        {"BKConfirm.bmp", {68, 25}},   {"BKCancle.bmp", {68, 25}},   {"MessageYes.BMP", {85, 25}},
                        {"MessageNo.BMP", {85, 25}},   {"RUZuroRuzaza.bmp", {72, 72}}};
    for (const Row& row : rows)
        EXPECT_EQ(Picture(row.name).size(), row.size) << row.name;
}

TEST(Pictures, ButtonFacesHaveTheirColours)
{
    const QImage confirm = Picture("BKConfirm.bmp");
    // Row 12 is the middle of the 25 rows; columns 1 and 66 lie one pixel in from either side, so
    // the pair pins both ends of the gradient.
    EXPECT_TRUE(Near(confirm.pixel(1, 12), "#5B72DC", 8));
    EXPECT_TRUE(Near(confirm.pixel(66, 12), "#6CA6F4", 8));
    EXPECT_TRUE(IsWhite(confirm.pixel(0, 0))) << "slightly rounded corners";

    const QImage cancel = Picture("BKCancle.bmp");
    EXPECT_TRUE(Near(cancel.pixel(34, 12), "#EDF3FC", 4));
    for (const QPoint& border : {QPoint(0, 12), QPoint(67, 12), QPoint(34, 0), QPoint(34, 24)})
        EXPECT_TRUE(Near(cancel.pixel(border), "#6E7B8C", 4)) << border.x() << "," << border.y();
    EXPECT_TRUE(Near(cancel.pixel(1, 12), "#EDF3FC", 4)) << "a one-pixel border";
}

TEST(Pictures, MessageFacesCarryTheirCharacter)
{
    // Covers x 30 to 54 and y 4 to 20. The counts over x 2 to 21 further down must find nothing,
    // so the character has to stand in the middle of the face.
    const QRect middle(30, 4, 25, 17);
    const QImage yes = Picture("MessageYes.BMP");
    EXPECT_TRUE(Near(yes.pixel(2, 12), "#5B72DC", 12));
    EXPECT_GT(CountPixels(yes, middle, IsWhite), 25) << "a white character on blue";
    EXPECT_EQ(CountPixels(yes, QRect(2, 2, 20, 21), IsWhite), 0);

    const QImage no = Picture("MessageNo.BMP");
    // The pale face #EDF3FC has a qGray of 242 and fails the first condition; a saturated blue
    // such as #5B72DC, where red and blue differ by 129, fails the second.
    const auto grey = [](QRgb pixel) { return qGray(pixel) < 150 && qAbs(qRed(pixel) - qBlue(pixel)) < 40; };
    EXPECT_TRUE(Near(no.pixel(3, 12), "#EDF3FC", 4));
    EXPECT_GT(CountPixels(no, middle, grey), 25) << "a grey character on the pale face";
    EXPECT_EQ(CountPixels(no, QRect(2, 2, 20, 21), grey), 0);
}

TEST(Pictures, CloseIconIsAWhiteCrossOnTheTitleStripColour)
{
    const QImage icon = Picture("bitmap2.bmp");
    // (10, 2) lies between the upper arms, so a cross drawn upright to the top would fail here.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 19), QPoint(19, 19), QPoint(10, 2)})
        EXPECT_TRUE(Near(icon.pixel(corner), "#383F50", 2)) << corner.x() << "," << corner.y();
    for (const QPoint& onCross : {QPoint(10, 10), QPoint(7, 7), QPoint(12, 7), QPoint(7, 12), QPoint(12, 12)})
        EXPECT_TRUE(IsWhite(icon.pixel(onCross))) << onCross.x() << "," << onCross.y();
}

TEST(Pictures, LogoAndIconAreBlueDiscs)
{
    for (const char* name : {"logo.BMP", "RUZuroRuzaza.bmp"}) {
        const QImage image = Picture(name);
        const int side = image.width();
        const auto blue = [](QRgb pixel) { return qBlue(pixel) > 150 && qBlue(pixel) > qRed(pixel) + 60; };
        EXPECT_TRUE(IsWhite(image.pixel(0, 0))) << name;
        EXPECT_TRUE(IsWhite(image.pixel(side - 1, side - 1))) << name;
        EXPECT_TRUE(blue(image.pixel(side / 2, side / 6))) << name;
        EXPECT_GT(CountPixels(image, image.rect(), blue), side * side / 3) << name;
    }
}

TEST(Pictures, BackgroundIsALightLinePatternOnWhite)
{
    const QImage background = Picture("UpdateBkg.BMP");
    // Of 314199 pixels, more than 157099 must be pure white but fewer than 298489, so about a
    // twentieth at least belongs to the lines.
    const int total = background.width() * background.height();
    const int white = CountPixels(background, background.rect(), [](QRgb p) { return p == qRgb(255, 255, 255); });
    const int dark = CountPixels(background, background.rect(), [](QRgb p) { return qGray(p) < 200; });
    EXPECT_GT(white, total / 2);
    EXPECT_LT(white, total * 95 / 100) << "lines are drawn";
    EXPECT_EQ(dark, 0) << "the lines are light";
}

TEST(Fonts, TheDialogFamilyRendersChineseWithAnInstalledFont)
{
    EnsureChineseFontSubstitution();
    // Built after the substitution is set up, so that the font is matched with it in place.
    // QFontInfo then reports the family really used, not the one asked for.
    const QFont font(QStringLiteral("Microsoft YaHei"), 12);
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase().families().contains(family)) << family.toStdString();
    EXPECT_TRUE(QFontDatabase().writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
        << family.toStdString();
    const QFontMetrics metrics(font);
    for (const QChar character : QStringLiteral("安装路径升级关闭退出更改是否"))
        EXPECT_TRUE(metrics.inFont(character)) << character.unicode();
}
