#pragma once

// Pixel helpers for tests of painted windows.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <ostream>

// Design pixels at the DPI of this run (96 or 144), computed here rather than through scale.
inline int Px(int designPixels)
{
    return qEnvironmentVariableIntValue("QT_FONT_DPI") == 144 ? designPixels * 3 / 2 : designPixels;
}

inline QRect PxRect(int x, int y, int width, int height)
{
    return QRect(Px(x), Px(y), Px(width), Px(height));
}

inline QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance &&
           qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

inline int Luminance(QRgb pixel)
{
    return qGray(pixel);
}

// The smallest rectangle holding every dark pixel (text ink) of the area; null when none.
inline QRect InkBounds(const QImage& image, const QRect& area, int nDarkBelow = 128)
{
    QRect bounds;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Luminance(image.pixel(x, y)) < nDarkBelow)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The smallest rectangle holding every light pixel of the area (white text on a dark strip);
// null when none.
inline QRect LightInkBounds(const QImage& image, const QRect& area, int nLightAbove = 160)
{
    QRect bounds;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Luminance(image.pixel(x, y)) > nLightAbove)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

inline QColor Darkest(const QImage& image, const QRect& area)
{
    QRgb darkest = qRgb(255, 255, 255);
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Luminance(image.pixel(x, y)) < Luminance(darkest))
                darkest = image.pixel(x, y);
        }
    }
    return QColor(darkest);
}

// The first pixel along the edges of a close icon's button that is not the close picture's own
// background colour, as "(x, y) #rrggbb"; empty when the picture covers the whole face (no
// frame of the button shows around it).
inline QString CloseIconFrameFault(QWidget& button)
{
    const QColor background = QImage(QStringLiteral(":/RUZuroRuzaza/bitmap2.bmp")).pixelColor(0, 0);
    const QImage face = Grab(button);
    const QRect r = face.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const bool edge = x == r.left() || x == r.right() || y == r.top() || y == r.bottom();
            if (edge && !Near(face.pixel(x, y), background, 16))
                return QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(QColor(face.pixel(x, y)).name());
        }
    }
    return QString();
}

const QColor kBlueFace(0x5B, 0x72, 0xDC); // left edge of the blue button gradient
const QColor kPaleFace(0xED, 0xF3, 0xFC);

inline std::ostream& operator<<(std::ostream& stream, const QRect& rect)
{
    return stream << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

inline std::ostream& operator<<(std::ostream& stream, const QPoint& point)
{
    return stream << "(" << point.x() << ", " << point.y() << ")";
}
