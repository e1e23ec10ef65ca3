#pragma once

#include <QString>
#include <QtGlobal>

// One file section of a manifest.
struct FileEntry
{
    qint64 size = 0; // packages and installations may pass 2 GiB
    int installmethod = 0;
    QString version;
    QString name;
    QString url;
    QString md5;
    QString installpath;
    QString sha256; // hex SHA-256 of the package
};
