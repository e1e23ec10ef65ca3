#include "download/downloadfile.h"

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
    m_pFile = std::fopen(path.c_str(), "wb+");
    if (m_pFile == nullptr)
        return false;
    m_pWriteBuffer = std::make_unique<char[]>(kWriteBufferSize);
    std::setvbuf(m_pFile, m_pWriteBuffer.get(), _IOFBF, kWriteBufferSize);
    if (m_pSink != nullptr)
        m_pSink->Started();
    return true;
}

bool CDownloadFile::Write(const char* data, std::size_t size)
{
    if (m_pFile == nullptr || m_bFailed)
        return false;
    if (size == 0)
        return true;
    if (std::fwrite(data, 1, size, m_pFile) != size)
        m_bFailed = true;
    else if (m_pSink != nullptr)
        m_pSink->Written(data, size);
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
