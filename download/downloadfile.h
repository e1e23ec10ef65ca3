#pragma once

#include "download/chunkeddecoder.h"
#include "download/sizelimit.h"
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
    // Writes that would pass the limit fail and write nothing (the limit starts counting here).
    void SetLimit(CSizeLimit* pLimit);
    // Opens a partial file of exactly offset bytes to add to its end; the sink is told of the
    // bytes already there first. False when the file is missing or of another size.
    bool OpenToContinue(const std::string& path, long long offset);
    bool Write(const char* data, std::size_t size) override;
    // True when every write and the close succeeded. Closing twice is harmless.
    bool Close();

private:
    bool TellSinkOfExisting(std::FILE* existing, long long size);
    void SetWriteBuffer();

    CWrittenSink* m_pSink;
    std::FILE* m_pFile = nullptr;
    bool m_bFailed = false;
    CSizeLimit* m_pLimit = nullptr;
    long long m_nContinuedFrom = 0; // bytes already on disk when the file was opened
    std::unique_ptr<char[]> m_pWriteBuffer;
};
