/*
 * Paints a filled rounded rectangle into a one-bit mask of the window's size; set bits stay
 * visible and the cleared corners are cut off.
 */
#include "ui/roundedmask.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>

void ApplyRoundedCornerMask(QWidget* window, qreal radius)
{
    QBitmap mask(window->size());
    mask.clear();
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(mask.rect(), radius, radius, Qt::AbsoluteSize);
    painter.end();
    window->setMask(mask); // an unchanged mask is not applied again
}
