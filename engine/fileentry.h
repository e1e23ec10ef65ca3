#pragma once

#include <QString>

// One file section of a manifest.
struct FileEntry
{
    int size = 0;
    int installmethod = 0;
    QString version;
    QString name;
    QString url;
    QString md5;
    QString installpath;
};
