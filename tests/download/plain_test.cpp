// Responses that are not chunked: read from the response on the request's own connection,
// copied up to the Content-Length or until the server closes the connection. No second request.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"

using namespace testsupport;

namespace {

// The client's wait in the silent cases. It has to stay far below kHoldMs, or the server would
// close first and the case would end as an early close instead of a timeout.
constexpr int kShortWaitMs = 150;
constexpr int kHoldMs = 20000;

// One row of the table: the test puts ReadRequest in front of response, sets nWaitMs as the
// client's wait, downloads once and compares result, file and log. An empty lines means that the
// log is not checked.
struct PlainCase
{
    const char* name;
    ServerScript response; // what the server does after reading the request
    int nResult;
    QByteArray file;            // the target afterwards (kPreviousContent: untouched)
    std::vector<LogLine> lines; // each must appear exactly once
    int nWaitMs = 5000;
};

// Repeats the alphabet so that lost or repeated pieces show. The cut at 3000 used below is no
// multiple of 26: the second piece starts with 'K', not with 'A'.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

std::vector<PlainCase> Cases()
{
    const QByteArray body = Pattern(10000);
    // Looks like a chunked response but lies behind the blank line. A client that searched the
    // whole first read for the header would write "abc" instead of these bytes.
    const QByteArray mentionsChunked = "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    const QByteArray page = "<html><body>404 Not Found</body></html>";
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    // The length decides where a body ends. With a Content-Length of 10000 the download finishes
    // although the server stays open, and 40 of 100 bytes before the close are a failure that
    // still leaves the 40 in the file. Without a length the close itself is the regular end. In
    // the last row the first read holds only the status line, so the client must go on reading
    // until the blank line before it can look for the length.
    return {
        {"BodyIsReadFromTheFirstResponse", {Send(PlainResponse("200 OK", body))},
         0, body, {{3, "<debug> Finish to download."}}},
        {"BodyInPiecesAfterTheHeader",
         {Send(header), Pause(50), Send(body.left(3000)), Pause(50), Send(body.mid(3000))},
         0, body, {{3, "<debug> Finish to download."}}},
        {"BodyMentioningChunkedIsStillPlain", {Send(PlainResponse("200 OK", mentionsChunked))},
         0, mentionsChunked, {{3, "<debug> Finish to download."}}},
        {"NoContentLengthEndsAtTheClose", {Send(PlainResponse("200 OK", body, false))},
         0, body, {}},
        {"ContentLengthEndsWhileTheServerStaysOpen", {Send(PlainResponse("200 OK", body)), HoldOpen(kHoldMs)},
         0, body, {{3, "<debug> Finish to download."}}},
        {"FewerBytesThanContentLengthBeforeTheClose",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body.left(40))},
         4, body.left(40), {{1, "<error> The server closed the connection after 40 of 100 bytes."}}},
        {"NotFound", {Send(PlainResponse("404 Not Found", page))},
         4, page, {{1, "<error> HTTP Response error."}}},
        {"SilenceAfterTheFirstRead", {Send(header + body.left(100)), HoldOpen(kHoldMs)},
         4, body.left(100), {{1, "<error>Recv the file timeout."}}, kShortWaitMs},
        {"SilenceAfterTheHeader", {Send(header), HoldOpen(kHoldMs)},
         4, "", {{1, "<error>Recv the file timeout."}}, kShortWaitMs},
        {"BlankLineInALaterRead",
         {Send("HTTP/1.1 200 OK\r\n"), Pause(300), Send("Content-Length: 10000\r\n\r\n" + body)},
         0, body, {{3, "<debug> Finish to download."}}},
    };
}

// GoogleTest finds this by the argument's type and prints the name instead of the bytes of the
// row.
void PrintTo(const PlainCase& row, std::ostream* out)
{
    *out << row.name;
}

class PlainTest : public DownloadFixture, public ::testing::WithParamInterface<PlainCase> {};

} // namespace

TEST_P(PlainTest, EndsWithTheResultAndFileOfItsCase)
{
    const PlainCase& row = GetParam();
    ServerScript script{ReadRequest()};
    // The row's steps follow the request, so each response starts only once the client has asked.
    script.insert(script.end(), row.response.begin(), row.response.end());
    // One script: a second connection would be refused.
    ScriptedServer server({script});
    ASSERT_TRUE(server.Listening());
    // Must come before the download, whose waits it sets.
    SetWaits(row.nWaitMs);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << m_log.Dump();
    EXPECT_EQ(TargetContent(), row.file);
    for (const LogLine& line : row.lines)
        EXPECT_EQ(m_log.Count(line), 1) << line.text << "\n" << m_log.Dump();
    // Progress counts the bytes written, whatever the result: 40 for the body cut short, the
    // length of the page for the 404, and 0 for a target left alone.
    const bool written = row.file != kPreviousContent;
    EXPECT_EQ(ProgressSum(), written ? row.file.size() : 0);
    ASSERT_TRUE(server.WaitDone(kHoldMs)) << "the download left its connection open";
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_TRUE(server.Received().front().startsWith("GET /pkg/a.zip HTTP/1.1\r\n"));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Responses, PlainTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PlainCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(DownloadFixture, NotFoundPageLeavesItsStartInTheFile)
{
    const QByteArray page = "<html>" + Pattern(6000) + "</html>";
    const QByteArray response = PlainResponse("404 Not Found", page);
    ScriptedServer server({{ReadRequest(), Send(response)}});

    EXPECT_EQ(Download(server.Url("/missing.zip")), 4);
    const QByteArray file = TargetContent();
    // The 4 is the blank line's own length. What is left of one buffer after the header is the
    // most that the first read can bring of the page, and an error status ends the download
    // without reading on.
    const int headerSize = response.indexOf("\r\n\r\n") + 4;
    EXPECT_FALSE(file.isEmpty());
    EXPECT_LE(file.size(), CHTTPDownloader::kBufferSize - headerSize);
    EXPECT_TRUE(page.startsWith(file));
    EXPECT_EQ(m_log.Count({1, "<error> HTTP Response error."}), 1) << m_log.Dump();
}

// A full disk must not pass for a complete file, in either transfer.
TEST_F(DownloadFixture, WriteFailureIsNotASuccess)
{
    // /dev/full can be opened, but each write to it fails for lack of space. The result tells the
    // transfers apart: 8 for the chunked one, 4 for the plain one.
    ScriptedServer chunked({{ReadRequest(), Send(ChunkedHeader() + Chunk("data") + kLastChunk)}});
    EXPECT_EQ(m_downloader->Download(chunked.Url("/a.zip"), "/dev/full"), 8);

    const QByteArray response = PlainResponse("200 OK", Pattern(20000));
    ScriptedServer plain({{ReadRequest(), Send(response)}});
    EXPECT_EQ(m_downloader->Download(plain.Url("/a.zip"), "/dev/full"), 4);

    // One line from each of the two downloads, as both use the same log.
    EXPECT_EQ(m_log.Count({1, "<error>Write file[-/dev/full] fail."}), 2) << m_log.Dump();
}
