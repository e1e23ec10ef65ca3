/*
 * Prepares the state of a download test and builds the raw HTTP responses it is served. SetUp
 * writes the old target file, zeroes the progress sum and creates the downloader; Download then
 * writes to that same target, and TargetContent reads back what is there. The progress sum is
 * shared by the whole process, so each SetUp has to reset it.
 */
#include "download/downloadfixture.h"

#include "common/testsupport.h"

#include <atomic>

namespace {

std::atomic<long long> g_nProgressSum{0};

int CountProgress(int nBytes)
{
    g_nProgressSum += nBytes;
    return 0;
}

} // namespace

const QByteArray DownloadFixture::kPreviousContent = "previous content";
const QByteArray kLastChunk = "0\r\n\r\n";

void DownloadFixture::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test body, so Download is not reached
    // with m_downloader still null.
    ASSERT_TRUE(m_tmp.isValid());
    ASSERT_TRUE(testsupport::WriteFile(QString::fromStdString(Target()), kPreviousContent));
    g_nProgressSum = 0;
    m_downloader = std::make_unique<CHTTPDownloader>(m_log.Log(), &CountProgress);
    ASSERT_TRUE(m_downloader->InitSocket());
    SetWaits(5000);
}

std::string DownloadFixture::Target() const
{
    return m_tmp.filePath("target.bin").toStdString();
}

QByteArray DownloadFixture::TargetContent() const
{
    return testsupport::ReadFile(QString::fromStdString(Target()));
}

void DownloadFixture::SetWaits(int waitMs, int connectPauseMs)
{
    CHTTPDownloader::Timings timings;
    timings.nWaitMs = waitMs;
    timings.nConnectPauseMs = connectPauseMs;
    m_downloader->SetTimings(timings);
}

long long DownloadFixture::ProgressSum()
{
    return g_nProgressSum;
}

QByteArray ChunkedHeader(const QByteArray& status, const QByteArray& fields)
{
    return "HTTP/1.1 " + status + "\r\nServer: scripted\r\nTransfer-Encoding: chunked\r\n" + fields + "\r\n";
}

QByteArray Chunk(const QByteArray& data)
{
    // The size line is hexadecimal: 4000 bytes give "fa0". Empty data would give exactly
    // kLastChunk and so end the body.
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

QByteArray PlainResponse(const QByteArray& status, const QByteArray& body, bool withLength)
{
    QByteArray response = "HTTP/1.1 " + status + "\r\nServer: scripted\r\n";
    if (withLength)
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return response + "Connection: close\r\n\r\n" + body;
}
