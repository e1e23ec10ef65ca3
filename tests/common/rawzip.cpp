/*
 * Writes a zip archive into a byte array field by field, without a zip library, so that a test
 * decides what the headers say. RawZip appends a local header and the stored bytes for each entry
 * and remembers where each began, then adds the central directory that points back to those
 * offsets, then the end record. Stored bytes are copied as given, never compressed here.
 */
#include "common/rawzip.h"

namespace testsupport {

namespace {

void Put16(QByteArray& out, std::uint32_t value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void Put32(QByteArray& out, std::uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

QByteArray StoredBytes(const RawZipEntry& entry)
{
    return entry.nMethod == 0 ? entry.content : entry.data;
}

void PutLocalHeader(QByteArray& out, const RawZipEntry& entry)
{
    const bool descriptor = (entry.nFlags & kDataDescriptor) != 0;
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, entry.nFlags);
    Put16(out, entry.nMethod);
    Put32(out, 0); // time and date
    Put32(out, descriptor ? 0 : Crc32(entry.content));
    Put32(out, descriptor ? 0 : static_cast<std::uint32_t>(StoredBytes(entry).size()));
    // Without a descriptor the real size is written; with one it is 0 unless the entry asks for
    // it, while CRC and compressed size stay 0 either way.
    const bool localSize = !descriptor || entry.bLocalUncompressedSize;
    Put32(out, localSize ? static_cast<std::uint32_t>(entry.content.size()) : 0);
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, 0);
    out += entry.name;
}

void PutDescriptor(QByteArray& out, const RawZipEntry& entry)
{
    Put32(out, 0x08074b50);
    Put32(out, Crc32(entry.content));
    Put32(out, static_cast<std::uint32_t>(StoredBytes(entry).size()));
    Put32(out, static_cast<std::uint32_t>(entry.content.size()));
}

void PutCentralRecord(QByteArray& out, const RawZipEntry& entry, std::uint32_t localOffset)
{
    // A negative override means the value computed from content, so 0 can be given as a false one.
    const std::uint32_t crc =
        entry.nCentralCrc >= 0 ? static_cast<std::uint32_t>(entry.nCentralCrc) : Crc32(entry.content);
    const std::uint32_t size = entry.nCentralSize >= 0 ? static_cast<std::uint32_t>(entry.nCentralSize)
                                                       : static_cast<std::uint32_t>(entry.content.size());
    Put32(out, 0x02014b50);
    Put16(out, entry.nMadeBy != 0 ? entry.nMadeBy : 20);
    Put16(out, 20);
    Put16(out, entry.nFlags);
    Put16(out, entry.nMethod);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(StoredBytes(entry).size()));
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, 0); // extra field
    Put16(out, 0); // comment
    Put16(out, 0); // disk
    Put16(out, 0); // internal attributes
    Put32(out, entry.nExternalAttributes);
    Put32(out, localOffset);
    out += entry.name;
}

} // namespace

std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray RawZip(const std::vector<RawZipEntry>& entries)
{
    QByteArray archive;
    std::vector<std::uint32_t> offsets;
    for (const RawZipEntry& entry : entries) {
        // Taken before the header goes in, since the directory points at the header's first byte.
        offsets.push_back(static_cast<std::uint32_t>(archive.size()));
        PutLocalHeader(archive, entry);
        archive += StoredBytes(entry);
        if ((entry.nFlags & kDataDescriptor) != 0)
            PutDescriptor(archive, entry);
    }
    // One stored entry with name "a" and content "hi" takes 30 + 1 + 2 bytes, so the directory
    // starts at 33 and its record is 46 + 1 = 47 bytes long.
    const std::uint32_t centralStart = static_cast<std::uint32_t>(archive.size());
    for (size_t i = 0; i < entries.size(); ++i)
        PutCentralRecord(archive, entries[i], offsets[i]);
    // Measured before the end record is appended, which would otherwise be counted in.
    const std::uint32_t centralSize = static_cast<std::uint32_t>(archive.size()) - centralStart;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, centralSize);
    Put32(archive, centralStart);
    Put16(archive, 0);
    return archive;
}

} // namespace testsupport
