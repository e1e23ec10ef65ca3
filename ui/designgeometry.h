#pragma once

#include <QRect>

class QWidget;

// Design pixel values are for 96 DPI; each number passes through scale on its own.
QRect ScaledRect(int x, int y, int width, int height);
void Place(QWidget* widget, int x, int y);
void PlaceFixed(QWidget* widget, int x, int y, int width, int height);
