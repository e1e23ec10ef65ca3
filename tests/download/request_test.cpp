// URL checks, connection and the request bytes.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "platform/socket.h"

#include <QElapsedTimer>

using namespace testsupport;

namespace {

// The tests compare against this byte for byte, so the order of the fields and the spacing count,
// down to the missing blank after "Connection:". The host line is passed without its line end,
// because the literal joined to it begins with one. The last "\r\n" is the empty line that closes
// the header.
QByteArray ExpectedRequest(const QByteArray& path, const QByteArray& hostLine)
{
    return "GET " + path + " HTTP/1.1\r\n" + hostLine +
           "\r\n"
           "Accept: */*\r\n"
           "Accept-Encoding: identity\r\n"
           "User-Agent: Mozilla/4.0(compatible; MSIE 5.00; Windows NT)\r\n"
           "Connection:Close\r\n"
           "\r\n";
}

QByteArray HostWithPort(const ScriptedServer& server)
{
    return "Host:127.0.0.1:" + QByteArray::number(server.Port());
}

// A complete chunked answer, so that the download ends at once.
ServerScript AnswerOnce()
{
    return {ReadRequest(), Send(ChunkedHeader() + Chunk("x") + kLastChunk)};
}

class RequestTest : public DownloadFixture {};

} // namespace

TEST_F(RequestTest, UrlIsLowerCasedPathAndQueryIncluded)
{
    ScriptedServer server({AnswerOnce()});
    ASSERT_TRUE(server.Listening());
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/Dir/A.INI?Brokenid=AB&&type=0";

    EXPECT_EQ(Download(url), 0) << m_log.Dump();
    ASSERT_TRUE(server.WaitDone(5000));
    // Guards the index below, which would read past the end if no request had been recorded.
    ASSERT_EQ(server.Received().size(), 1u);
    // Lower-casing reaches the query as well: "AB" arrives as "ab". The doubled "&&" must survive,
    // since the query is passed on as it is and not taken apart and rebuilt.
    EXPECT_EQ(server.Received()[0], ExpectedRequest("/dir/a.ini?brokenid=ab&&type=0", HostWithPort(server)));
    EXPECT_EQ(TargetContent(), "x");
}

TEST_F(RequestTest, HostGivenByNameIsSentAsItsDottedAddress)
{
    ScriptedServer server({AnswerOnce()});
    EXPECT_EQ(Download("http://LocalHost:" + std::to_string(server.Port()) + "/x"), 0) << m_log.Dump();
    ASSERT_TRUE(server.WaitDone(5000));
    // The URL named "LocalHost", yet the request carries 127.0.0.1. This relies on the machine
    // resolving that name to the IPv4 loopback address.
    EXPECT_EQ(server.Received().at(0), ExpectedRequest("/x", HostWithPort(server)));
}

TEST_F(RequestTest, HostLineOfPort80CarriesNoPort)
{
    // The script sends no answer, because SendRequest is called directly and nothing here reads a
    // response.
    ScriptedServer server({{ReadRequest()}});
    // The test opens its own connection to the server's real port. The 80 given to SendRequest
    // below therefore shapes just the Host line and doesn't decide where the bytes go.
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    ASSERT_NE(socket, platform::kInvalidSocket);
    ASSERT_TRUE(platform::ConnectIPv4(socket, "127.0.0.1", static_cast<std::uint16_t>(server.Port())));

    const int sent = m_downloader->SendRequest(socket, "127.0.0.1", 80, "GET /x/y.zip");
    // Waits until the server has read the request before the socket is closed.
    ASSERT_TRUE(server.WaitDone(5000));
    platform::CloseSocket(socket);

    const QByteArray expected = ExpectedRequest("/x/y.zip", "Host:127.0.0.1");
    EXPECT_EQ(sent, expected.size());
    EXPECT_EQ(server.Received().at(0), expected);
    EXPECT_EQ(m_log.Count({4, "<debug>Start to send request."}), 1);
    // The logged request lacks its last four bytes, the "\r\n\r\n" that ends the header, hence
    // chopped(4).
    EXPECT_EQ(m_log.Count({4, "<debug>" + expected.chopped(4).toStdString()}), 1) << m_log.Dump();
}

TEST_F(RequestTest, LongPathIsSentWholeAndTooLongOneIsRefusedBeforeConnecting)
{
    ScriptedServer server({AnswerOnce()});
    // With the slash the path has 3900 characters, which still fits. The second path, with 4101,
    // does not.
    const std::string fitting = "/" + std::string(3899, 'a');
    EXPECT_EQ(Download(server.Url(fitting)), 0) << m_log.Dump();
    ASSERT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Received().at(0), ExpectedRequest(QByteArray::fromStdString(fitting), HostWithPort(server)));

    const std::string tooLong = server.Url("/" + std::string(4100, 'a'));
    EXPECT_EQ(Download(tooLong), 2);
    EXPECT_EQ(m_log.Count({1, "<error> The url(" + tooLong + ") is too long."}), 1);
    EXPECT_EQ(m_log.Count({1, "Source url(" + tooLong + ") is invalid."}), 1);
    // The one connection is that of the first download, so the refused URL never reached the
    // server.
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(RequestTest, UrlWithoutPathConnectsThenGivesUpWithoutARequest)
{
    ScriptedServer server({{ReadRequest()}});
    EXPECT_EQ(Download("http://127.0.0.1:" + std::to_string(server.Port())), -1);
    ASSERT_TRUE(server.WaitDone(5000)) << "the socket was not closed";
    EXPECT_EQ(server.Accepted(), 1);
    // The server still records an entry for the connection, but without any bytes: its read ended
    // because the client closed, not because a request came.
    EXPECT_TRUE(server.Received().at(0).isEmpty());
    EXPECT_EQ(TargetContent(), kPreviousContent);
}

TEST_F(RequestTest, RefusedConnectionIsTriedThreeTimesWithAPauseBetween)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    const int pauseMs = 50;
    SetWaits(5000, pauseMs);
    QElapsedTimer timer;
    timer.start();

    EXPECT_EQ(Download("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.zip"), 4);
    // Three attempts have two pauses between them, so at least 2 * 50 = 100 ms must pass. There is
    // no upper bound, as a busy machine may take longer.
    EXPECT_GE(timer.elapsed(), 2 * pauseMs);
    const std::string port = std::to_string(refusing.Port());
    const LogLine failure{1, "<error>Connect server[-127.0.0.1][" + port + "] fail!"};
    EXPECT_EQ(m_log.Count(failure), 3) << m_log.Dump();
    // Each attempt logs two lines. This one ends in an error code that depends on the system, so
    // just its beginning is compared.
    EXPECT_EQ(m_log.CountStartingWith("<error> Connect to 127.0.0.1:" + port + " refused, error "), 3) << m_log.Dump();
    EXPECT_EQ(TargetContent(), kPreviousContent);
}

TEST_F(RequestTest, UnresolvedHostGives3)
{
    // An empty name fails in the local lookup, without asking a name server.
    EXPECT_EQ(Download("http://:81/x"), 3);
    // The whole log is compared, so a further line or another order fails the test too.
    EXPECT_EQ(m_log.Lines(), (std::vector<LogLine>{{3, "gethostbyname[-] is not Host!"},
                                                   {1, "<error> Download of [http://:81/x] failed (result 3): "
                                                       "name not found."}}));
}

TEST_F(RequestTest, TargetThatCannotBeOpenedGives7)
{
    // The server has a complete answer ready, so that the result 7 can come from the target alone,
    // whose folders were not created.
    ScriptedServer server({AnswerOnce()});
    const std::string target = m_tmp.filePath("missing/folder/a.zip").toStdString();
    EXPECT_EQ(m_downloader->Download(server.Url("/a.zip"), target), 7);
    EXPECT_EQ(m_log.Count({1, "<error>Open file[-" + target + "] fail."}), 1) << m_log.Dump();
}

struct RejectedUrl
{
    const char* name;
    std::string url;
    std::string reason; // follows "<error> The url(<url>)"
};

// GoogleTest finds this overload through the namespace of its argument and uses it to show the
// parameter of a failing row by name instead of as raw bytes.
void PrintTo(const RejectedUrl& row, std::ostream* out)
{
    *out << row.name;
}

class RejectedUrlTest : public DownloadFixture, public ::testing::WithParamInterface<RejectedUrl> {};

TEST_P(RejectedUrlTest, Gives2AfterItsLevel1Messages)
{
    // No server is started: these URLs have to be turned down on their text alone.
    const RejectedUrl& row = GetParam();
    EXPECT_EQ(Download(row.url), 2);
    const std::vector<LogLine> expected{
        {1, "<error> The url(" + row.url + ")" + row.reason},
        {1, "Source url(" + row.url + ") is invalid."},
        {1, "<error> Download of [" + row.url + "] failed (result 2): the URL is not usable."}};
    EXPECT_EQ(m_log.Lines(), expected) << m_log.Dump();
    EXPECT_EQ(TargetContent(), kPreviousContent);
}

// The long row of nines checks that a port too big for 64 bits is reported as out of range and
// does not wrap round to a usable number. The last row's path has 4091 characters, so the limit
// lies between that and the 3900 accepted in the test of long paths. The row names become test
// names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Urls, RejectedUrlTest,
    ::testing::Values(
        RejectedUrl{"OtherScheme", "ftp://h/x", " is not HTTP protocol."},
        RejectedUrl{"Short", "http:/", " is short."},
        RejectedUrl{"PortAbove65535", "http://127.0.0.1:70000/x", " has a port out of range."},
        RejectedUrl{"NegativePort", "http://127.0.0.1:-1/x", " has a port out of range."},
        RejectedUrl{"PortBeyond64Bits", "http://127.0.0.1:99999999999999999999999/x", " has a port out of range."},
        RejectedUrl{"RequestLongerThanTheBuffer", "http://127.0.0.1/" + std::string(4090, 'p'), " is too long."}),
    [](const ::testing::TestParamInfo<RejectedUrl>& row) { return std::string(row.param.name); });
