#include "support/ziparchivesource.h"

#include <zip.h>

CZipArchiveSource::CZipArchiveSource(const QString& path, const QByteArray& libzipName)
    : m_file(path), m_libzipName(libzipName)
{
    if (!m_file.open(QIODevice::ReadOnly))
        return;
    m_nSize = m_file.size();
    if (m_nSize > 0)
        m_pBytes = m_file.map(0, m_nSize);
}

zip_t* CZipArchiveSource::Open(int* pError) const
{
    if (m_pBytes == nullptr)
        return zip_open(m_libzipName.constData(), ZIP_RDONLY, pError);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(m_pBytes, static_cast<zip_uint64_t>(m_nSize), 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr && source != nullptr)
        zip_source_free(source);
    if (archive == nullptr)
        *pError = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return archive;
}
