#include "support/wholeentry.h"

#include "support/talvozipper.h"

#include <QFile>

#include <libdeflate.h>

CWholeEntryInflater::~CWholeEntryInflater()
{
    if (m_pDecompressor != nullptr)
        libdeflate_free_decompressor(m_pDecompressor);
}

bool CWholeEntryInflater::Suits(zip_int32_t method, bool compressedSizeKnown, zip_uint64_t compressedSize,
                                zip_uint64_t declaredSize)
{
    // Deflate never grows data by more than a few bytes per block: a compressed size far above
    // the declared one is no deflated entry of that size, and the stream finds out why.
    return method == ZIP_CM_DEFLATE && compressedSizeKnown && declaredSize <= kLargestEntry &&
           compressedSize <= kLargestEntry + kLargestEntry / 8;
}

bool CWholeEntryInflater::Ready()
{
    if (m_pDecompressor == nullptr)
        m_pDecompressor = libdeflate_alloc_decompressor();
    return m_pDecompressor != nullptr;
}

int CWholeEntryInflater::Unpack(zip_t* archive, const Entry& entry, QFile* out, QString* reason)
{
    const int read = ReadCompressed(archive, entry, reason);
    if (read != CTalvoZipper::Ok)
        return read;
    const int inflated = Inflate(entry, reason);
    if (inflated != CTalvoZipper::Ok)
        return inflated;
    const qint64 size = static_cast<qint64>(m_nInflated);
    if (size > 0 && out->write(m_inflated.data(), size) != size)
        return CTalvoZipper::WriteFailed;
    return CTalvoZipper::Ok;
}

// The entry's bytes as stored, read through libzip, which finds them from the central directory.
int CWholeEntryInflater::ReadCompressed(zip_t* archive, const Entry& entry, QString* reason)
{
    zip_file_t* file = zip_fopen_index(archive, entry.nIndex, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        *reason = QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
        return CTalvoZipper::CorruptEntry;
    }
    m_compressed.resize(static_cast<size_t>(entry.nCompressedSize));
    zip_uint64_t got = 0;
    int result = CTalvoZipper::Ok;
    while (got < entry.nCompressedSize) {
        const zip_int64_t count = zip_fread(file, m_compressed.data() + got, entry.nCompressedSize - got);
        if (count <= 0) {
            *reason = count < 0 ? QString::fromUtf8(zip_file_strerror(file))
                                : QStringLiteral("compressed data of %1 bytes, %2 declared")
                                      .arg(got)
                                      .arg(entry.nCompressedSize);
            result = CTalvoZipper::CorruptEntry;
            break;
        }
        got += static_cast<zip_uint64_t>(count);
    }
    zip_fclose(file);
    return result;
}

int CWholeEntryInflater::Inflate(const Entry& entry, QString* reason)
{
    const size_t declared = static_cast<size_t>(entry.nDeclaredSize);
    // One byte of room past the declared size tells an entry whose data runs longer.
    if (m_inflated.size() < declared + 1)
        m_inflated.resize(declared + 1);
    const libdeflate_result result =
        libdeflate_deflate_decompress(m_pDecompressor, m_compressed.data(), m_compressed.size(), m_inflated.data(),
                                      declared + 1, &m_nInflated);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE ||
        (result == LIBDEFLATE_SUCCESS && m_nInflated > declared)) {
        *reason = QStringLiteral("data longer than the %1 bytes declared").arg(entry.nDeclaredSize);
        return CTalvoZipper::CorruptEntry;
    }
    if (result != LIBDEFLATE_SUCCESS) {
        *reason = QStringLiteral("deflated data that does not decode");
        return CTalvoZipper::CorruptEntry;
    }
    if (m_nInflated != declared) {
        *reason = QStringLiteral("data of %1 bytes, %2 declared").arg(m_nInflated).arg(entry.nDeclaredSize);
        return CTalvoZipper::CorruptEntry;
    }
    const zip_uint32_t crc = libdeflate_crc32(0, m_inflated.data(), m_nInflated);
    if (entry.bCrcKnown && crc != entry.nCrc) {
        *reason = QStringLiteral("data CRC %1, %2 declared").arg(crc, 8, 16, QLatin1Char('0'))
                      .arg(entry.nCrc, 8, 16, QLatin1Char('0'));
        return CTalvoZipper::CorruptEntry;
    }
    return CTalvoZipper::Ok;
}
