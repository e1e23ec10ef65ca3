#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace testsupport {

// One entry of an archive written byte by byte, as a foreign archiver would: its name bytes as
// stored, its flags and method as given.
struct RawZipEntry
{
    QByteArray name;    // the stored bytes, in whatever code page the archiver used
    QByteArray content; // the uncompressed data: its CRC and size go into the headers
    std::uint16_t nFlags = 0;  // general-purpose bits (kUtf8Name, kDataDescriptor, kEncrypted)
    std::uint16_t nMethod = 0; // 0 stored; for any other method data holds the stored bytes
    QByteArray data;           // the bytes stored for a method other than 0
    // Changes to the central directory's record, for archives that lie about an entry.
    std::int64_t nCentralSize = -1; // the uncompressed size given there, -1: the real one
    std::int64_t nCentralCrc = -1;  // the CRC given there, -1: the real one
    std::uint32_t nExternalAttributes = 0;
    std::uint16_t nMadeBy = 0;  // "version made by" (its high byte: the system, 3 = Unix)
    // With kDataDescriptor: the local header keeps the uncompressed size beside CRC and
    // compressed size 0, as libarchive writes it.
    bool bLocalUncompressedSize = false;
};

constexpr std::uint16_t kEncrypted = 0x0001;
// CRC and sizes in a data descriptor after the data, zeros in the local header, as streaming
// archivers write them.
constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint16_t kUtf8Name = 0x0800;

std::uint32_t Crc32(const QByteArray& bytes);

// The whole archive: local headers and data, central directory, end record.
QByteArray RawZip(const std::vector<RawZipEntry>& entries);

} // namespace testsupport
