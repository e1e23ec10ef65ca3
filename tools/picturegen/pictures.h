#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The compiled-in pictures of the dialogs, drawn with Qt. Characters are drawn in the dialogs'
// font family, so the font substitution must be in place first.
struct Picture
{
    QString strFileName; // as the resource names it
    QImage image;
};

std::vector<Picture> DrawAllPictures();

// The program's icon, the logo on a transparent square at the sizes the shell shows (16 to 256).
std::vector<QImage> ProgramIconImages();
