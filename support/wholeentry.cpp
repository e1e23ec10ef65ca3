#include "support/wholeentry.h"

#include "support/talvozipper.h"

#include <QFile>

#include <libdeflate.h>

CWholeEntryInflater::~CWholeEntryInflater()
{
    if (m_pDecompressor != nullptr)
        libdeflate_free_decompressor(m_pDecompressor);
}

bool CWholeEntryInflater::Suits(const ZipEntryData& declared)
{
    // Deflate never grows data by more than a few bytes per block: a compressed size far above
    // the declared one is no deflated entry of that size, and the stream finds out why.
    return declared.nMethod == ZIP_CM_DEFLATE && declared.bCompressedSizeKnown && declared.nSize <= kLargestEntry &&
           declared.nCompressedSize <= kLargestEntry + kLargestEntry / 8;
}

bool CWholeEntryInflater::Ready()
{
    if (m_pDecompressor == nullptr)
        m_pDecompressor = libdeflate_alloc_decompressor();
    return m_pDecompressor != nullptr;
}

int CWholeEntryInflater::Unpack(zip_t* archive, zip_uint64_t index, const ZipEntryData& declared, QFile* out,
                                QString* reason)
{
    const int read = ReadCompressed(archive, index, declared, reason);
    if (read != CTalvoZipper::Ok)
        return read;
    size_t inflatedSize = 0;
    const int inflated = Inflate(declared, &inflatedSize, reason);
    if (inflated != CTalvoZipper::Ok)
        return inflated;
    const qint64 size = static_cast<qint64>(inflatedSize);
    if (size > 0 && out->write(m_inflated.data(), size) != size)
        return CTalvoZipper::WriteFailed;
    return CTalvoZipper::Ok;
}

// The entry's bytes as stored, read through libzip, which finds them from the central directory.
int CWholeEntryInflater::ReadCompressed(zip_t* archive, zip_uint64_t index, const ZipEntryData& declared,
                                        QString* reason)
{
    zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        *reason = QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
        return CTalvoZipper::CorruptEntry;
    }
    m_compressed.resize(static_cast<size_t>(declared.nCompressedSize));
    zip_uint64_t got = 0;
    int result = CTalvoZipper::Ok;
    while (got < declared.nCompressedSize) {
        const zip_int64_t count = zip_fread(file, m_compressed.data() + got, declared.nCompressedSize - got);
        if (count <= 0) {
            *reason = count < 0 ? QString::fromUtf8(zip_file_strerror(file))
                                : QStringLiteral("compressed data of %1 bytes, %2 declared")
                                      .arg(got)
                                      .arg(declared.nCompressedSize);
            result = CTalvoZipper::CorruptEntry;
            break;
        }
        got += static_cast<zip_uint64_t>(count);
    }
    zip_fclose(file);
    return result;
}

int CWholeEntryInflater::Inflate(const ZipEntryData& declared, size_t* pSize, QString* reason)
{
    const size_t size = static_cast<size_t>(declared.nSize);
    // One byte of room past the declared size tells an entry whose data runs longer.
    if (m_inflated.size() < size + 1)
        m_inflated.resize(size + 1);
    const libdeflate_result result = libdeflate_deflate_decompress(
        m_pDecompressor, m_compressed.data(), m_compressed.size(), m_inflated.data(), size + 1, pSize);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE || (result == LIBDEFLATE_SUCCESS && *pSize > size)) {
        *reason = zipentrydata::LongerThanDeclared(declared);
        return CTalvoZipper::CorruptEntry;
    }
    if (result != LIBDEFLATE_SUCCESS) {
        *reason = QStringLiteral("deflated data that does not decode");
        return CTalvoZipper::CorruptEntry;
    }
    return zipentrydata::Check(declared, *pSize, libdeflate_crc32(0, m_inflated.data(), *pSize), reason);
}
