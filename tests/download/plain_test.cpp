// Responses that are not chunked: fetched again by the plain transfer on a connection of its
// own, copied until the server closes the connection.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"

using namespace testsupport;

namespace {

constexpr int kShortWaitMs = 150;
constexpr int kHoldMs = 20000;

struct PlainCase
{
    const char* name;
    std::vector<ServerScript> connections; // what the server does after reading each request
    int nResult;
    QByteArray file;            // the target afterwards (kPreviousContent: untouched)
    std::vector<LogLine> lines; // each must appear exactly once
    int nWaitMs = 5000;
};

QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

// The same answer on the first connection and on the plain transfer's own.
std::vector<ServerScript> Twice(const QByteArray& response)
{
    return {{Send(response)}, {Send(response)}};
}

std::vector<PlainCase> Cases()
{
    const QByteArray body = Pattern(10000);
    const QByteArray mentionsChunked = "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    const QByteArray page = "<html><body>404 Not Found</body></html>";
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    return {
        {"BodyIsFetchedAgainOnAConnectionOfItsOwn", Twice(PlainResponse("200 OK", body)),
         0, body, {{3, "<debug> Finish to download."}}},
        {"BodyMentioningChunkedIsStillPlain", Twice(PlainResponse("200 OK", mentionsChunked)),
         0, mentionsChunked, {{3, "<debug> Finish to download."}}},
        {"NoContentLengthEndsAtTheClose", Twice(PlainResponse("200 OK", body, false)),
         0, body, {}},
        {"FewerBytesThanContentLengthBeforeTheClose",
         Twice("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body.left(40)),
         4, body.left(40), {{1, "<error> The server closed the connection after 40 of 100 bytes."}}},
        {"NotFound", Twice(PlainResponse("404 Not Found", page)),
         4, page, {{1, "<error> HTTP Response error."}}},
        {"SilenceAfterTheFirstRead",
         {{Send(header)}, {Send(header + body.left(100)), HoldOpen(kHoldMs)}},
         4, body.left(100), {{1, "<error>Recv the file timeout."}}, kShortWaitMs},
        {"NoResponseOnTheSecondConnection",
         {{Send(header)}, {HoldOpen(kHoldMs)}},
         4, DownloadFixture::kPreviousContent, {{1, "<error>Get the response error."}}, kShortWaitMs},
        {"SecondConnectRefused",
         {{Send(PlainResponse("200 OK", body))}},
         4, DownloadFixture::kPreviousContent, {{1, "<error>Connect server[-127.0.0.1] fail!"}}},
        {"BlankLineInALaterReadOfTheSecondConnection",
         {{Send(header)}, {Send("HTTP/1.1 200 OK\r\n"), Pause(300), Send("Content-Length: 10000\r\n\r\n" + body)}},
         0, body, {{3, "<debug> Finish to download."}}},
    };
}

void PrintTo(const PlainCase& row, std::ostream* out)
{
    *out << row.name;
}

class PlainTest : public DownloadFixture, public ::testing::WithParamInterface<PlainCase> {};

} // namespace

TEST_P(PlainTest, EndsWithTheResultAndFileOfItsCase)
{
    const PlainCase& row = GetParam();
    std::vector<ServerScript> scripts;
    for (const ServerScript& connection : row.connections) {
        ServerScript script{ReadRequest()};
        script.insert(script.end(), connection.begin(), connection.end());
        scripts.push_back(script);
    }
    ScriptedServer server(scripts);
    ASSERT_TRUE(server.Listening());
    SetWaits(row.nWaitMs);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << m_log.Dump();
    EXPECT_EQ(TargetContent(), row.file);
    for (const LogLine& line : row.lines)
        EXPECT_EQ(m_log.Count(line), 1) << line.text << "\n" << m_log.Dump();
    const bool written = row.file != kPreviousContent;
    EXPECT_EQ(ProgressSum(), written ? row.file.size() : 0);
    ASSERT_TRUE(server.WaitDone(kHoldMs));
    const std::vector<QByteArray> requests = server.Received();
    ASSERT_EQ(requests.size(), row.connections.size());
    EXPECT_EQ(requests.front(), requests.back()) << "the plain transfer asked for something else";
}

INSTANTIATE_TEST_SUITE_P(Responses, PlainTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PlainCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(DownloadFixture, NotFoundPageLeavesItsStartInTheFile)
{
    const QByteArray page = "<html>" + Pattern(6000) + "</html>";
    const QByteArray response = PlainResponse("404 Not Found", page);
    ScriptedServer server({{ReadRequest(), Send(response)}, {ReadRequest(), Send(response)}});

    EXPECT_EQ(Download(server.Url("/missing.zip")), 4);
    const QByteArray file = TargetContent();
    const int headerSize = response.indexOf("\r\n\r\n") + 4;
    EXPECT_FALSE(file.isEmpty());
    EXPECT_LE(file.size(), CHTTPDownloader::kBufferSize - headerSize);
    EXPECT_TRUE(page.startsWith(file));
    EXPECT_EQ(m_log.Count({1, "<error> HTTP Response error."}), 1) << m_log.Dump();
}

// A full disk must not pass for a complete file, in either transfer.
TEST_F(DownloadFixture, WriteFailureIsNotASuccess)
{
    ScriptedServer chunked({{ReadRequest(), Send(ChunkedHeader() + Chunk("data") + kLastChunk)}});
    EXPECT_EQ(m_downloader->Download(chunked.Url("/a.zip"), "/dev/full"), 8);

    const QByteArray response = PlainResponse("200 OK", Pattern(20000));
    ScriptedServer plain({{ReadRequest(), Send(response)}, {ReadRequest(), Send(response)}});
    EXPECT_EQ(m_downloader->Download(plain.Url("/a.zip"), "/dev/full"), 4);

    EXPECT_EQ(m_log.Count({1, "<error>Write file[-/dev/full] fail."}), 2) << m_log.Dump();
}
