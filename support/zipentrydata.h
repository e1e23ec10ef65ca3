#pragma once

#include <QString>

#include <zip.h>

// What the central directory declares of a file entry's data: its data must match the size and
// CRC given there, whatever the local header says.
struct ZipEntryData
{
    zip_int32_t nMethod = ZIP_CM_STORE;
    bool bCompressedSizeKnown = false;
    zip_uint64_t nCompressedSize = 0;
    zip_uint64_t nSize = 0; // uncompressed
    bool bCrcKnown = false;
    zip_uint32_t nCrc = 0;
};

namespace zipentrydata {

// The reason for data that runs past the declared size.
QString LongerThanDeclared(const ZipEntryData& declared);
// CTalvoZipper::Ok for data of the declared size and CRC; otherwise CorruptEntry with *reason.
int Check(const ZipEntryData& declared, zip_uint64_t size, zip_uint32_t crc, QString* reason);

} // namespace zipentrydata
