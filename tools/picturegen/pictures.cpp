/*
 * Draws the dialogs' pictures and the program's icon with QPainter, without reading any image
 * file. The dialog pictures start as opaque canvases from Blank, and the two message-box faces get
 * their character painted over a finished button face. The icon images start transparent instead.
 * Both ways share DrawLogo, which takes its measures from the image's width and leaves the
 * background around the disc as it finds it. Drawing the characters needs a running
 * QGuiApplication, as Qt's fonts do.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QColor kTitleStrip(0x38, 0x3F, 0x50);
const QColor kConfirmLeft(0x5B, 0x72, 0xDC);
const QColor kConfirmRight(0x6C, 0xA6, 0xF4);
const QColor kCancelFace(0xED, 0xF3, 0xFC);
const QColor kCancelBorder(0x6E, 0x7B, 0x8C);
const QColor kPatternLine(0xDD, 0xE0, 0xE6);
const QColor kNoCharacter(0x60, 0x66, 0x70);

QImage Blank(int width, int height, const QColor& fill)
{
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Thin diagonal lines, one every 7 pixels, on white.
QImage Background()
{
    QImage image = Blank(729, 431, Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kPatternLine, 1.0));
    // Each line moves right by the image's height as it rises, so the first starts that far left
    // of the image: from (-431, 431) it reaches (0, 0), and the upper left corner gets its pattern
    // too.
    for (int x = -image.height(); x < image.width(); x += 7)
        painter.drawLine(QPointF(x, image.height()), QPointF(x + image.height(), 0));
    return image;
}

// A blue disc with a white ring and three rising bars, on the image's square.
void DrawLogo(QImage& image)
{
    const int side = image.width();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free on each side, which leaves room for the smoothed edge.
    const QRectF disc(1, 1, side - 2, side - 2);
    // The light centre lies up and left of the middle. For side 60 the radius is 42 and the
    // farthest point of the rim about 43 away, so the dark end colour is reached just at the lower
    // right.
    QRadialGradient gradient(disc.center() - QPointF(side / 6.0, side / 6.0), side * 0.7);
    gradient.setColorAt(0.0, QColor(0x5E, 0x9C, 0xF6));
    gradient.setColorAt(1.0, QColor(0x1F, 0x4F, 0xC4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(disc);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, side / 30.0));
    painter.drawEllipse(disc.adjusted(side * 0.09, side * 0.09, -side * 0.09, -side * 0.09));

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The bars share a baseline and differ in height. For side 60 they stand on y = 42, begin at x
    // = 18, 27 and 36 and are 6.6 wide, which leaves gaps of 2.4.
    const double barWidth = side * 0.11;
    const double baseline = side * 0.70;
    const double heights[] = {0.16, 0.26, 0.38};
    for (int i = 0; i < 3; ++i) {
        const double x = side * 0.30 + i * side * 0.15;
        painter.drawRoundedRect(QRectF(x, baseline - side * heights[i], barWidth, side * heights[i]),
                                side / 60.0, side / 60.0);
    }
}

QImage Logo(int side)
{
    QImage image = Blank(side, side, Qt::white);
    DrawLogo(image);
    return image;
}

// A white cross on the title-strip colour.
QImage CloseIcon()
{
    QImage image = Blank(20, 20, kTitleStrip);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::SquareCap));
    // Both strokes are centred on (10, 10), the middle of the 20-pixel square; the square caps
    // lengthen each end by half the pen's width.
    painter.drawLine(QPointF(5.5, 5.5), QPointF(14.5, 14.5));
    painter.drawLine(QPointF(14.5, 5.5), QPointF(5.5, 14.5));
    return image;
}

// Blue horizontal gradient with slightly rounded corners.
QImage ConfirmFace(int width, int height)
{
    QImage image = Blank(width, height, Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0.0, kConfirmLeft);
    gradient.setColorAt(1.0, kConfirmRight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 3.0, 3.0);
    return image;
}

// Pale face with a one-pixel grey border.
QImage CancelFace(int width, int height)
{
    QImage image = Blank(width, height, kCancelFace);
    QPainter painter(&image);
    painter.setPen(QPen(kCancelBorder, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one column and row more than the rectangle's size, so the size is
    // reduced by one to keep the right and bottom border inside the image.
    painter.drawRect(0, 0, width - 1, height - 1);
    return image;
}

// The image is taken by value, so the character goes onto this function's own copy of the face.
QImage WithCharacter(QImage image, const QString& character, const QColor& colour)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Microsoft YaHei"));
    // A size in pixels keeps the character the same height whatever the screen's resolution
    // setting.
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(image.rect(), Qt::AlignCenter, character);
    return image;
}

} // namespace

std::vector<Picture> DrawAllPictures()
{
    return {
        {QStringLiteral("UpdateBkg.BMP"), Background()},
        {QStringLiteral("logo.BMP"), Logo(60)},
        {QStringLiteral("bitmap2.bmp"), CloseIcon()},
        {QStringLiteral("BKConfirm.bmp"), ConfirmFace(68, 25)},
        {QStringLiteral("BKCancle.bmp"), CancelFace(68, 25)},
        {QStringLiteral("MessageYes.BMP"), WithCharacter(ConfirmFace(85, 25), QStringLiteral("是"), Qt::white)},
        {QStringLiteral("MessageNo.BMP"), WithCharacter(CancelFace(85, 25), QStringLiteral("否"), kNoCharacter)},
        {QStringLiteral("RUZuroRuzaza.bmp"), Logo(72)},
    };
}

std::vector<QImage> ProgramIconImages()
{
    std::vector<QImage> images;
    // IconFileOf stores the 256-pixel image as PNG and the seven smaller ones as bitmaps.
    for (int side : {16, 20, 24, 32, 40, 48, 64, 256}) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        DrawLogo(image);
        images.push_back(image);
    }
    return images;
}
