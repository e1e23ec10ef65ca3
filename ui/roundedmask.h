#pragma once

#include <QtGlobal>

class QWidget;

// Masks the window to a rectangle of its current size with rounded corners; the radius is in
// real pixels, not scaled.
void ApplyRoundedCornerMask(QWidget* window, qreal radius);
