#pragma once

#include "download/chunkeddecoder.h"
#include "download/sizelimit.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// The target file of a download, opened for binary writing and reading, created or truncated
// ("wb+"). It remembers a failed write, so that a full disk is not taken for a complete file.
class CDownloadFile : public CBodySink
{
public:
    CDownloadFile() = default;
    ~CDownloadFile() override;
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    bool Open(const std::string& path);
    // Writes that would pass the limit fail and write nothing (the limit starts counting here).
    void SetLimit(CSizeLimit* pLimit);
    bool Write(const char* data, std::size_t size) override;
    // True when every write and the close succeeded. Closing twice is harmless.
    bool Close();

private:
    std::FILE* m_pFile = nullptr;
    bool m_bFailed = false;
    CSizeLimit* m_pLimit = nullptr;
    std::unique_ptr<char[]> m_pWriteBuffer;
};
