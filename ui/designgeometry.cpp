/*
 * Turns design coordinates into scaled rectangles, positions and sizes; a widget placed with a
 * fixed size keeps it against layouts and resize calls.
 */
#include "ui/designgeometry.h"

#include "ui/screenautozoom.h"

#include <QWidget>

QRect ScaledRect(int x, int y, int width, int height)
{
    return QRect(scale(x), scale(y), scale(width), scale(height));
}

void Place(QWidget* widget, int x, int y)
{
    widget->move(scale(x), scale(y));
}

void PlaceFixed(QWidget* widget, int x, int y, int width, int height)
{
    widget->setFixedSize(scale(width), scale(height));
    Place(widget, x, y);
}
