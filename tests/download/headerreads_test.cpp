// The response header as servers really send it: over several reads (a status line, a pause, the
// rest; fields longer than one read), with bare LF line ends, and what ends a header that never
// ends. Each row gives the result, the target file afterwards (kPreviousContent: not opened)
// and, where it matters, the log line that tells why.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "download/headerreader.h"
#include "download/httpheader.h"

#include <cstring>

using namespace testsupport;

namespace {

constexpr int kShortWaitMs = 300;
constexpr int kHoldMs = 20000;

struct HeaderReadCase
{
    const char* name;
    std::vector<ServerScript> connections; // what the server does after reading each request
    int nResult;
    QByteArray file;
    std::string logLine = {}; // a level-1 line the download must log; empty: none asked for
    int nWaitMs = 5000;
};

const QByteArray kChunkedFields = "Transfer-Encoding: chunked\r\n";

// Many fields, so that the header is longer than one read of the client.
QByteArray LongFields(int size)
{
    QByteArray fields;
    for (int i = 0; fields.size() < size; ++i)
        fields += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(60, 'v') + "\r\n";
    return fields;
}

QByteArray WithBareLineFeeds(QByteArray response, int headerSize)
{
    QByteArray header = response.left(headerSize);
    header.replace("\r\n", "\n");
    return header + response.mid(headerSize);
}

// Sends the response in pieces that end at the given offsets, with a pause after each piece.
ServerScript InPieces(const QByteArray& response, const std::vector<int>& ends)
{
    ServerScript script;
    int start = 0;
    for (const int end : ends) {
        script.push_back(Send(response.mid(start, end - start)));
        script.push_back(Pause(80));
        start = end;
    }
    script.push_back(Send(response.mid(start)));
    return script;
}

std::vector<HeaderReadCase> Cases()
{
    const QByteArray body = "the body of the file";
    const QByteArray chunked = ChunkedHeader() + Chunk(body) + kLastChunk;
    const QByteArray plain = PlainResponse("200 OK", body);
    const QByteArray statusLine = "HTTP/1.1 200 OK\r\n";
    const QByteArray longChunked = ChunkedHeader("200 OK", LongFields(4600)) + Chunk(body) + kLastChunk;
    const QByteArray longPlain = "HTTP/1.1 200 OK\r\n" + LongFields(4600) + "Content-Length: 20\r\n\r\n" + body;
    const int plainHeader = plain.indexOf("\r\n\r\n") + 4;
    const QByteArray bareChunked = WithBareLineFeeds(chunked, ChunkedHeader().size());
    const QByteArray barePlain = WithBareLineFeeds(plain, plainHeader);
    const QByteArray untouched = DownloadFixture::kPreviousContent;
    const QByteArray tooLong = "HTTP/1.1 200 OK\r\n" + LongFields(CHeaderReader::kLimit + 100);
    return {
        {"ChunkedStatusLineThenTheRest", {InPieces(chunked, {statusLine.size()})}, 0, body},
        {"PlainStatusLineThenTheRest",
         {InPieces(plain, {statusLine.size()})}, 0, body},
        {"ChunkedHeaderLongerThanOneRead", {InPieces(longChunked, {2000, 4096})}, 0, body},
        {"PlainHeaderLongerThanOneRead", {InPieces(longPlain, {3000})}, 0, body},
        {"BlankLineSplitBetweenReads",
         {InPieces(chunked, {ChunkedHeader().size() - 1, ChunkedHeader().size() + 3})}, 0, body},
        {"BodyBytesOfEveryReadAfterTheHeader",
         {InPieces(chunked, {ChunkedHeader().size() - 2, ChunkedHeader().size() + 5})}, 0, body},
        {"ChunkedWithBareLineFeeds", {{Send(bareChunked)}}, 0, body},
        {"PlainWithBareLineFeeds", {{Send(barePlain)}}, 0, body},
        {"BareLineFeedsInPieces", {InPieces(bareChunked, {10, 30})}, 0, body},
        {"MixedLineEnds",
         {{Send("HTTP/1.1 200 OK\nServer: mixed\r\nTransfer-Encoding: chunked\n\r\n" + Chunk(body) + kLastChunk)}},
         0, body},
        {"ClosedInsideTheHeader", {{Send(statusLine + "Server: gone")}}, 8, untouched,
         "<error> The server closed the connection inside the response header, after 29 bytes."},
        {"SilentInsideTheHeader", {{Send(statusLine), HoldOpen(kHoldMs)}}, 8, untouched,
         "<error> No end of the response header in the 17 bytes received before the wait ended.", kShortWaitMs},
        {"HeaderBeyondTheLimit", {{Send(tooLong), HoldOpen(kHoldMs)}}, 8, untouched,
         "<error> The response header is longer than 65536 bytes."},
    };
}

void PrintTo(const HeaderReadCase& row, std::ostream* out)
{
    *out << row.name;
}

class HeaderReadTest : public DownloadFixture, public ::testing::WithParamInterface<HeaderReadCase> {};

} // namespace

TEST_P(HeaderReadTest, EndsWithTheResultAndFileOfItsCase)
{
    const HeaderReadCase& row = GetParam();
    ScriptedServer server(AnsweringEachRequest(row.connections));
    ASSERT_TRUE(server.Listening());
    SetWaits(row.nWaitMs);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << m_log.Dump();
    EXPECT_EQ(TargetContent(), row.file);
    if (!row.logLine.empty()) {
        EXPECT_EQ(m_log.Count({1, row.logLine}), 1) << m_log.Dump();
    }
    ASSERT_TRUE(server.WaitDone(kHoldMs)) << "the download left its connection open";
    EXPECT_EQ(server.Accepted(), static_cast<int>(row.connections.size()));
}

INSTANTIATE_TEST_SUITE_P(Reads, HeaderReadTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HeaderReadCase>& row) {
                             return std::string(row.param.name);
                         });

// Where the header ends: the header text and the first body byte, for both line ends.
TEST(HeaderEnd, FoundAfterTheFirstEmptyLineOfEitherLineEnd)
{
    struct Row
    {
        const char* text;
        int nHeaderLength;
        int nBodyStart;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 21, 25},
        {"HTTP/1.1 200 OK\nA: b\n\nbody", 20, 22},
        {"HTTP/1.1 200 OK\r\nA: b\n\r\nbody", 21, 24},
        {"HTTP/1.1 200 OK\nA: b\r\n\nbody", 20, 23},
        {"HTTP/1.1 200 OK\r\n\r\n", 15, 19},
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r", -1, -1},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", -1, -1},
        {"HTTP/1.1 200 OK\r\nA: b\r\r\n", -1, -1},
    };
    for (const Row& row : rows) {
        int bodyStart = -1;
        const int size = static_cast<int>(std::strlen(row.text));
        EXPECT_EQ(httpheader::FindHeaderEnd(row.text, size, &bodyStart), row.nHeaderLength) << row.text;
        if (row.nHeaderLength >= 0) {
            EXPECT_EQ(bodyStart, row.nBodyStart) << row.text;
        }
    }
}

TEST(HeaderEnd, BareLineFeedFieldsAreReadLikeCrLfOnes)
{
    const httpheader::ResponseInfo info =
        httpheader::ParseResponse("HTTP/1.1 200 OK\nContent-Length: 12\nX-A: b\r\nTransfer-Encoding: chunked");
    EXPECT_TRUE(info.bWellFormed);
    EXPECT_EQ(info.nStatus, 200);
    EXPECT_EQ(info.nContentLength, 12);
    EXPECT_EQ(info.framing, httpheader::BodyFraming::Chunked);
}
