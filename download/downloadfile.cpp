#include "download/downloadfile.h"

#include "platform/files.h"

namespace {

// Writes are gathered into blocks of this size: the body arrives in 4 KiB reads, and one write
// call per read would cost more than the read itself.
constexpr std::size_t kWriteBufferSize = 256 * 1024;

} // namespace

CDownloadFile::~CDownloadFile()
{
    Close();
}

bool CDownloadFile::Open(const std::string& path)
{
    Close();
    m_bFailed = false;
    m_pFile = platform::OpenFile(QByteArray::fromStdString(path), "wb+");
    if (m_pFile == nullptr)
        return false;
    m_pWriteBuffer = std::make_unique<char[]>(kWriteBufferSize);
    std::setvbuf(m_pFile, m_pWriteBuffer.get(), _IOFBF, kWriteBufferSize);
    return true;
}

void CDownloadFile::SetLimit(CSizeLimit* pLimit)
{
    m_pLimit = pLimit;
    if (m_pLimit != nullptr)
        m_pLimit->Start();
}

bool CDownloadFile::Write(const char* data, std::size_t size)
{
    if (m_pFile == nullptr || m_bFailed)
        return false;
    if (m_pLimit != nullptr && !m_pLimit->Take(size)) {
        m_bFailed = true;
        return false;
    }
    if (size > 0 && std::fwrite(data, 1, size, m_pFile) != size)
        m_bFailed = true;
    return !m_bFailed;
}

bool CDownloadFile::Close()
{
    if (m_pFile != nullptr) {
        if (std::fclose(m_pFile) != 0)
            m_bFailed = true;
        m_pFile = nullptr;
        m_pWriteBuffer.reset();
    }
    return !m_bFailed;
}
