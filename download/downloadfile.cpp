#include "download/downloadfile.h"

#include "platform/files.h"

#include <algorithm>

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
    m_nContinuedFrom = 0;
    m_pFile = platform::OpenFile(QByteArray::fromStdString(path), "wb+");
    if (m_pFile == nullptr)
        return false;
    SetWriteBuffer();
    if (m_pSink != nullptr)
        m_pSink->Started();
    return true;
}

bool CDownloadFile::OpenToContinue(const std::string& path, long long offset)
{
    Close();
    m_bFailed = false;
    std::FILE* existing = platform::OpenFile(QByteArray::fromStdString(path), "rb");
    if (existing == nullptr)
        return false;
    const bool bSizeMatches = TellSinkOfExisting(existing, offset);
    std::fclose(existing);
    if (!bSizeMatches)
        return false;
    m_pFile = platform::OpenFile(QByteArray::fromStdString(path), "ab");
    if (m_pFile == nullptr)
        return false;
    m_nContinuedFrom = offset;
    SetWriteBuffer();
    return true;
}

// Reads the file's bytes (telling the sink, when there is one) and checks that there are size.
bool CDownloadFile::TellSinkOfExisting(std::FILE* existing, long long size)
{
    if (m_pSink != nullptr)
        m_pSink->Started();
    std::unique_ptr<char[]> block = std::make_unique<char[]>(kWriteBufferSize);
    long long left = size;
    while (left > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(left, kWriteBufferSize));
        const std::size_t got = std::fread(block.get(), 1, wanted, existing);
        if (got == 0)
            return false;
        if (m_pSink != nullptr)
            m_pSink->Written(block.get(), got);
        left -= static_cast<long long>(got);
    }
    return std::fgetc(existing) == EOF;
}

void CDownloadFile::SetWriteBuffer()
{
    m_pWriteBuffer = std::make_unique<char[]>(kWriteBufferSize);
    std::setvbuf(m_pFile, m_pWriteBuffer.get(), _IOFBF, kWriteBufferSize);
}

void CDownloadFile::SetLimit(CSizeLimit* pLimit)
{
    m_pLimit = pLimit;
    if (m_pLimit == nullptr)
        return;
    // A continued file's bytes on disk count: the limit is the size of the whole file.
    m_pLimit->Start();
    if (!m_pLimit->Take(static_cast<std::size_t>(m_nContinuedFrom)))
        m_bFailed = true;
}

bool CDownloadFile::Write(const char* data, std::size_t size)
{
    if (m_pFile == nullptr || m_bFailed)
        return false;
    if (m_pLimit != nullptr && !m_pLimit->Take(size)) {
        m_bFailed = true;
        return false;
    }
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
