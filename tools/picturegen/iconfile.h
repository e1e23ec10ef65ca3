#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

// The bytes of a Windows icon file (.ico) holding the images, each at most 256 pixels square:
// 32-bit bitmaps with their alpha channel and mask, the 256-pixel image as PNG, as the shell
// and the resource compiler take them.
QByteArray IconFileOf(const std::vector<QImage>& images);
