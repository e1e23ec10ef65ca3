#pragma once

#include "download/chunkeddecoder.h"
#include "download/writtensink.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// The target file of a download, opened for binary writing and reading, created or truncated
// ("wb+"). It remembers a failed write, so that a full disk is not taken for a complete file.
class CDownloadFile : public CBodySink
{
public:
    // pSink, when given, is told of the opening and of every byte written.
    explicit CDownloadFile(CWrittenSink* pSink = nullptr) : m_pSink(pSink) {}
    ~CDownloadFile() override;
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size) override;
    // True when every write and the close succeeded. Closing twice is harmless.
    bool Close();

private:
    CWrittenSink* m_pSink;
    std::FILE* m_pFile = nullptr;
    bool m_bFailed = false;
    std::unique_ptr<char[]> m_pWriteBuffer;
};
