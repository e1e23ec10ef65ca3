#pragma once

// Pixel helpers for tests of painted windows.
#include <QColor>
#include <QImage>
#include <QRect>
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
