#pragma once

#include "download/httpdownloader.h"
#include "common/logcapture.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A downloader with a readable log, a progress counter and a target file that already holds
// kPreviousContent, so that a test sees whether the download touched it.
class DownloadFixture : public ::testing::Test
{
public:
    static const QByteArray kPreviousContent;

protected:
    void SetUp() override;

    int Download(const std::string& url) { return m_downloader->Download(url, Target()); }
    std::string Target() const;
    QByteArray TargetContent() const;
    // Waits shortened for tests: every silent period and the pause after a failed connect.
    void SetWaits(int waitMs, int connectPauseMs = 20);
    static long long ProgressSum();

    QTemporaryDir m_tmp;
    // Every line the client writes, the per-chunk ones included.
    LogCapture m_log{Talvo_Log::kChunkDetail};
    std::unique_ptr<CHTTPDownloader> m_downloader;
};

// Response pieces.
QByteArray ChunkedHeader(const QByteArray& status = "200 OK", const QByteArray& fields = {});
QByteArray Chunk(const QByteArray& data);
extern const QByteArray kLastChunk;
QByteArray PlainResponse(const QByteArray& status, const QByteArray& body, bool withLength = true);
