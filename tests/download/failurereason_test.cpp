// Every failed download says in the log what happened, in one level-1 line.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"

using namespace testsupport;

namespace {

struct ReasonCase
{
    const char* name;
    ServerScript response; // after reading the request
    int nResult;
    DownloadFailure failure;
    std::string reason; // the end of the line, after "failed (result N): "
};

// Its size has to match the Content-Length in kPlainHeader, which the plain rows expect as the
// total in "4000 of 10000 bytes".
const QByteArray kBody(10000, 'r');
const QByteArray kPlainHeader = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";

// Each cut-off body stops after the first 4000 bytes. The expected total comes from Content-Length
// in the plain rows; a chunked response has none, so ChunkedClosedBeforeTheEnd expects the 10000
// from its Etag, and ChunkedReset, without an Etag, expects no total. Where kResetIsSeen is false,
// the reset rows expect the same outcome as an early close.
std::vector<ReasonCase> Cases()
{
    const QByteArray part = kBody.left(4000);
    return {
        {"PlainReset", {Send(kPlainHeader + part), Pause(200), Reset()}, 4,
         kResetIsSeen ? DownloadFailure::Reset : DownloadFailure::ClosedEarly,
         std::string(kResetIsSeen ? "connection reset" : "closed") + " after 4000 of 10000 bytes."},
        {"ChunkedReset", {Send(ChunkedHeader() + Chunk(part)), Pause(200), Reset()}, 8,
         kResetIsSeen ? DownloadFailure::Reset : DownloadFailure::ClosedEarly,
         std::string(kResetIsSeen ? "connection reset" : "closed") + " after 4000 bytes."},
        {"PlainClosedBeforeTheEnd", {Send(kPlainHeader + part)}, 4, DownloadFailure::ClosedEarly,
         "closed after 4000 of 10000 bytes."},
        {"ChunkedClosedBeforeTheEnd", {Send(ChunkedHeader("200 OK", "Etag: \"x.10000\"\r\n") + Chunk(part))}, 8,
         DownloadFailure::ClosedEarly, "closed after 4000 of 10000 bytes."},
        {"PlainSilent", {Send(kPlainHeader + part), HoldOpen(5000)}, 4, DownloadFailure::Silent,
         "no data for 1 s after 4000 of 10000 bytes."},
        {"NoResponse", {HoldOpen(5000)}, 6, DownloadFailure::NoResponse, "no response for 1 s."},
        {"NotFound", {Send(PlainResponse("404 Not Found", "gone"))}, 4, DownloadFailure::HttpStatus,
         "HTTP status 404."},
        {"ClosedBeforeAnyHeader", {}, 8, DownloadFailure::ClosedEarly, "closed after 0 bytes."},
    };
}

void PrintTo(const ReasonCase& row, std::ostream* out)
{
    *out << row.name;
}

class FailureReasonTest : public DownloadFixture, public ::testing::WithParamInterface<ReasonCase> {};

} // namespace

TEST_P(FailureReasonTest, FailedDownloadLogsWhatHappened)
{
    const ReasonCase& row = GetParam();
    // The request is read first in each row, so the empty script of ClosedBeforeAnyHeader still
    // takes the request and then closes without sending a byte.
    ServerScript script{ReadRequest()};
    script.insert(script.end(), row.response.begin(), row.response.end());
    ScriptedServer server({script});
    // This wait is the "1 s" in the expected reasons of the silent rows; their HoldOpen(5000) has
    // to outlast it, or the server's close would come first.
    SetWaits(1000);
    const std::string url = server.Url("/pkg/a.zip");

    EXPECT_EQ(Download(url), row.nResult) << m_log.Dump();
    EXPECT_EQ(m_downloader->LastTransfer().failure, row.failure);
    // The line is compared whole, with result and URL, and must appear exactly once: a second
    // report of the same failure breaks the test too.
    const std::string line =
        "<error> Download of [" + url + "] failed (result " + std::to_string(row.nResult) + "): " + row.reason;
    EXPECT_EQ(m_log.Count({1, line}), 1) << line << "\n" << m_log.Dump();
}

INSTANTIATE_TEST_SUITE_P(Faults, FailureReasonTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

// No server takes part here, so the connect itself fails. Only the start of the line is compared,
// which leaves the text after "connection refused" open.
TEST_F(DownloadFixture, RefusedConnectionIsTheReason)
{
    RefusingPort refusing;
    SetWaits(1000, 10);
    const std::string url = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.zip";

    EXPECT_EQ(Download(url), 4);
    EXPECT_EQ(m_downloader->LastTransfer().failure, DownloadFailure::Refused);
    EXPECT_EQ(m_log.CountStartingWith("<error> Download of [" + url + "] failed (result 4): connection refused"), 1)
        << m_log.Dump();
}

// The counterpart to the fault rows: a complete body must leave the failure at None and write no
// line with the prefix that they look for.
TEST_F(DownloadFixture, SuccessLogsNoFailure)
{
    ScriptedServer server({{ReadRequest(), Send(PlainResponse("200 OK", kBody))}});
    EXPECT_EQ(Download(server.Url("/a.zip")), 0);
    EXPECT_EQ(m_downloader->LastTransfer().failure, DownloadFailure::None);
    EXPECT_EQ(m_log.CountStartingWith("<error> Download of ["), 0) << m_log.Dump();
}
