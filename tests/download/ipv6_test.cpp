// IPv6: bracketed address literals in URLs, both address families from the resolver, and the
// first address that takes the connection.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "download/addressconnect.h"
#include "platform/socket.h"

#include <algorithm>

using namespace testsupport;

namespace {

constexpr int kHoldMs = 20000;

// The script of one connection; a server given one of these expects a single request.
ServerScript Answer(const QByteArray& response)
{
    return {ReadRequest(), Send(response)};
}

// The line breaks at both ends pin the whole header line, so a longer port number cannot match by
// its start. For port 8080 it is "Host:[::1]:8080": the brackets stay and no space follows the
// colon.
QByteArray HostLine(const ScriptedServer& server)
{
    return "\r\nHost:[::1]:" + QByteArray::number(server.Port()) + "\r\n";
}

} // namespace

TEST_F(DownloadFixture, ChunkedBodyFromABracketedIPv6Address)
{
    ScriptedServer server({Answer(ChunkedHeader() + Chunk("over IPv6") + kLastChunk)}, ScriptedServer::Family::IPv6);
    // Stops here without an IPv6 loopback, so the cause is named instead of showing up as a failed
    // download.
    ASSERT_TRUE(server.Listening()) << "no IPv6 loopback on this machine";
    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), 0) << m_log.Dump();
    EXPECT_EQ(TargetContent(), "over IPv6");
    // The request is looked at only after the script has ended, when it has been read completely.
    ASSERT_TRUE(server.WaitDone(kHoldMs));
    // HostLine begins with the line break that ends the request line, so this also requires Host
    // to be the first header.
    EXPECT_TRUE(server.Received().at(0).startsWith("GET /pkg/a.zip HTTP/1.1" + HostLine(server)))
        << server.Received().at(0).toStdString();
}

TEST_F(DownloadFixture, PlainBodyFromABracketedIPv6Address)
{
    const QByteArray plain = PlainResponse("200 OK", "plain over IPv6");
    ScriptedServer server({Answer(plain)}, ScriptedServer::Family::IPv6);
    ASSERT_TRUE(server.Listening()) << "no IPv6 loopback on this machine";
    EXPECT_EQ(Download(server.Url("/a.ini")), 0) << m_log.Dump();
    EXPECT_EQ(TargetContent(), "plain over IPv6");
    ASSERT_TRUE(server.WaitDone(kHoldMs));
    EXPECT_TRUE(server.Received().at(0).contains(HostLine(server)));
}

TEST_F(DownloadFixture, UrlAuthoritiesWithAndWithoutBrackets)
{
    // The host is expected without its brackets, ready for the resolver, and the port as text,
    // "80" where the URL names none.
    struct Row
    {
        const char* url;
        const char* host;
        const char* port;
    };
    // Only a colon after the closing bracket starts a port: "[::1]:8080" gives "::1" and "8080".
    // The brackets in the query of the third row come after the authority and must not count.
    const Row rows[] = {
        {"http://[::1]:8080/a", "::1", "8080"},
        {"http://[2001:db8::7]/a", "2001:db8::7", "80"},
        {"http://[::ffff:10.0.0.5]:81/a?x=[1]", "::ffff:10.0.0.5", "81"},
        {"http://10.0.0.5:81/a", "10.0.0.5", "81"},
        {"http://update.example/a", "update.example", "80"},
    };
    for (const Row& row : rows) {
        std::string host;
        std::string port;
        m_downloader->SplitUrl(row.url, host, port);
        EXPECT_EQ(host, row.host) << row.url;
        EXPECT_EQ(port, row.port) << row.url;
        EXPECT_TRUE(m_downloader->CheckUrl(row.url)) << row.url;
    }
    // Without the closing bracket nothing tells the address from the port. The download ends with
    // 2 before the target is opened for writing, so the previous content survives.
    const std::string unclosed = "http://[::1:8080/a";
    EXPECT_EQ(Download(unclosed), 2);
    EXPECT_EQ(m_log.Count({1, "<error> The url(" + unclosed + ") has an IPv6 address without its closing bracket."}), 1)
        << m_log.Dump();
    EXPECT_EQ(TargetContent(), kPreviousContent);
}

TEST(AddressResolution, LiteralsOfBothFamiliesAndNames)
{
    // One vector serves all the calls, so the exact comparisons also show that each call replaces
    // the earlier result instead of appending to it.
    std::vector<std::string> addresses;
    ASSERT_TRUE(platform::ResolveAddresses("::1", addresses));
    EXPECT_EQ(addresses, std::vector<std::string>({"::1"}));
    ASSERT_TRUE(platform::ResolveAddresses("127.0.0.1", addresses));
    EXPECT_EQ(addresses, std::vector<std::string>({"127.0.0.1"}));
    ASSERT_TRUE(platform::ResolveAddresses("localhost", addresses));
    // Which families localhost has, and in which order, depends on the machine, so either loopback
    // will do.
    EXPECT_TRUE(std::find(addresses.begin(), addresses.end(), "127.0.0.1") != addresses.end() ||
                std::find(addresses.begin(), addresses.end(), "::1") != addresses.end());
    EXPECT_FALSE(platform::ResolveAddresses("", addresses)) << "an empty name names no host";
    EXPECT_EQ(platform::FamilyOf("::1"), platform::AddressFamily::IPv6);
    EXPECT_EQ(platform::FamilyOf("10.0.0.5"), platform::AddressFamily::IPv4);
}

// Each family's server listens on a port the other family's loopback leaves closed.
TEST(AddressConnect, TheFirstAddressThatTakesTheConnectionWinsInEitherFamily)
{
    // ConnectFirst is called here without a downloader, so the test starts the socket library
    // itself and ends it after both families.
    ASSERT_TRUE(platform::StartSocketLibrary());
    for (const auto family : {ScriptedServer::Family::IPv4, ScriptedServer::Family::IPv6}) {
        // The client sends nothing on this connection; closing its socket below is what lets
        // ReadRequest end.
        ScriptedServer server({{ReadRequest()}}, family);
        ASSERT_TRUE(server.Listening());
        const bool v6 = family == ScriptedServer::Family::IPv6;
        const std::string listening = v6 ? "::1" : "127.0.0.1";
        const std::string closed = v6 ? "127.0.0.1" : "::1";
        std::string tried;
        std::vector<std::string> failed;
        // The first address is refused and goes to failed, the second connects and goes to tried,
        // and the third is not attempted, or failed would hold two entries.
        const platform::SocketHandle socket = addressconnect::ConnectFirst(
            {closed, listening, closed}, static_cast<std::uint16_t>(server.Port()), tried, failed);
        ASSERT_NE(socket, platform::kInvalidSocket) << listening;
        EXPECT_EQ(tried, listening);
        EXPECT_EQ(failed, std::vector<std::string>({closed}));
        // The returned socket belongs to the caller, and it has to be closed before WaitDone or
        // the server would go on waiting for a request.
        platform::CloseSocket(socket);
        ASSERT_TRUE(server.WaitDone(kHoldMs));
        EXPECT_EQ(server.Accepted(), 1);

        failed.clear();
        EXPECT_EQ(addressconnect::ConnectFirst({closed}, static_cast<std::uint16_t>(server.Port()), tried, failed),
                  platform::kInvalidSocket);
        // When no address connects, tried still names the last one attempted.
        EXPECT_EQ(tried, closed);
    }
    platform::EndSocketLibrary();
}
