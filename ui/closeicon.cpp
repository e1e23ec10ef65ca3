/*
 * Scales the close picture itself, because a QIcon does not enlarge a smaller pixmap to fill a
 * larger icon size.
 */
#include "ui/closeicon.h"

#include "ui/screenautozoom.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

void SetCloseIcon(QPushButton* button)
{
    const QSize iconSize(scale(20), scale(20));
    const QPixmap picture(QStringLiteral(":/RUZuroRuzaza/bitmap2.bmp"));
    button->setIcon(QIcon(picture.scaled(iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    button->setIconSize(iconSize);
}
