#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

struct zip;

// An archive opened by several threads, each through a handle of its own. The file's bytes are
// mapped into memory once and every handle reads them from there: libzip reading the file itself
// makes a seek and a read of a few kilobytes each time, tens of thousands of system calls for
// one package. Where the file cannot be mapped (an empty file, no room for the mapping) the
// handles open the file by its name, as libzip does on its own.
class CZipArchiveSource
{
public:
    // path names the archive for Qt; libzipName names it as libzip opens it on this platform.
    CZipArchiveSource(const QString& path, const QByteArray& libzipName);
    CZipArchiveSource(const CZipArchiveSource&) = delete;
    CZipArchiveSource& operator=(const CZipArchiveSource&) = delete;

    // A new read-only handle, or null with *pError set to libzip's error code.
    zip* Open(int* pError) const;

private:
    QFile m_file;
    QByteArray m_libzipName;
    const uchar* m_pBytes = nullptr;
    qint64 m_nSize = 0;
};
