// Redirects: every redirect status to an http:// address is followed, relative references are
// resolved against the URL that gave them, each hop is logged, at most five are taken, and the
// target file holds only the final body.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "download/redirect.h"

using namespace testsupport;

namespace {

constexpr int kHoldMs = 20000;

// The Content-Length of 21 is the exact size of the page sent with the move. The page is there to
// be dropped: if it were stored, the checks of the target's content would fail.
QByteArray Redirect(int status, const QByteArray& location)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 21\r\n\r\nthe page of the move.";
}

// The last response of a chain, sent chunked, so that most chains here end in the chunked
// transfer; a separate test ends one in a plain body.
QByteArray Final(const QByteArray& body)
{
    return ChunkedHeader() + Chunk(body) + kLastChunk;
}

// What the server does after reading the request of each connection.
ServerScript Answer(const QByteArray& response)
{
    return {ReadRequest(), Send(response)};
}

// The request line the server got on connection i.
QByteArray RequestLine(const ScriptedServer& server, int i)
{
    // Callers wait for the server to finish first, so that connection i exists and its request is
    // complete.
    const QByteArray request = server.Received().at(i);
    return request.left(request.indexOf("\r\n"));
}

// The parameter is the status code that the first server answers with.
class RedirectTest : public DownloadFixture, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(RedirectTest, EveryRedirectStatusLeadsToAnotherServerAndOnlyItsBodyIsKept)
{
    const int status = GetParam();
    // Created before the first server, because its port is part of the address that the redirect
    // names.
    ScriptedServer target({Answer(Final("the final body"))});
    const std::string next = target.Url("/moved/a.zip");
    ScriptedServer first({Answer(Redirect(status, QByteArray::fromStdString(next)))});

    EXPECT_EQ(Download(first.Url("/pkg/a.zip")), 0) << m_log.Dump();
    EXPECT_EQ(TargetContent(), "the final body");
    ASSERT_TRUE(target.WaitDone(kHoldMs));
    EXPECT_EQ(RequestLine(target, 0), "GET /moved/a.zip HTTP/1.1");
    EXPECT_TRUE(target.Received().at(0).contains("Host:127.0.0.1:" + QByteArray::number(target.Port())));
    // The log line names both ends of the hop in full, with the status that caused it.
    EXPECT_EQ(m_log.Count({1, "<Info> Redirect (" + std::to_string(status) + ") from [" + first.Url("/pkg/a.zip") +
                                  "] to [" + next + "]."}),
              1)
        << m_log.Dump();
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectTest, ::testing::Values(301, 302, 303, 307, 308));

TEST_F(DownloadFixture, RelativeLocationsAreResolvedAgainstTheUrlThatGaveThem)
{
    // One script for each connection, in order. "/other/b.zip" replaces the whole path, so the
    // next reference is resolved in /other/, not in the first URL's /pkg/. "c.zip?v=2#top" keeps
    // its query and loses its fragment, and "../d.zip" is appended to the folder and sent with its
    // dots as they are.
    ScriptedServer server({Answer(Redirect(302, "/other/b.zip")), Answer(Redirect(301, "c.zip?v=2#top")),
                           Answer(Redirect(307, "../d.zip")), Answer(Final("d"))});
    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), 0) << m_log.Dump();
    EXPECT_EQ(TargetContent(), "d");
    ASSERT_TRUE(server.WaitDone(kHoldMs));
    EXPECT_EQ(RequestLine(server, 1), "GET /other/b.zip HTTP/1.1");
    EXPECT_EQ(RequestLine(server, 2), "GET /other/c.zip?v=2 HTTP/1.1");
    EXPECT_EQ(RequestLine(server, 3), "GET /other/../d.zip HTTP/1.1");
}

TEST_F(DownloadFixture, RedirectToAPlainBodyFetchesItFromTheNewAddress)
{
    // The body's form is decided anew for the last response, which is read on the connection that
    // asked for it.
    const QByteArray plain = PlainResponse("200 OK", "plain final body");
    ScriptedServer server({Answer(Redirect(301, "/new/a.zip")), Answer(plain)});
    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), 0) << m_log.Dump();
    EXPECT_EQ(TargetContent(), "plain final body");
    ASSERT_TRUE(server.WaitDone(kHoldMs));
    EXPECT_EQ(RequestLine(server, 1), "GET /new/a.zip HTTP/1.1");
}

TEST_F(DownloadFixture, FiveHopsAreFollowedAndASixthIsNot)
{
    // Requests for /start and /hop1 to /hop4 are answered with the five redirects, so the sixth
    // request, for /hop5, decides the outcome.
    std::vector<ServerScript> fiveHops;
    for (int hop = 1; hop <= 5; ++hop)
        fiveHops.push_back(Answer(Redirect(302, "/hop" + QByteArray::number(hop))));
    // Copied before the final body is added: both chains share the five redirects and differ only
    // in the sixth response.
    std::vector<ServerScript> sixHops = fiveHops;
    fiveHops.push_back(Answer(Final("after five")));
    sixHops.push_back(Answer(Redirect(302, "/hop6")));
    {
        ScriptedServer server(fiveHops);
        EXPECT_EQ(Download(server.Url("/start")), 0) << m_log.Dump();
        EXPECT_EQ(TargetContent(), "after five");
    }
    // The first download has overwritten the target, so the old content is put back; only then can
    // the check below show that the failed chain left it alone.
    ASSERT_TRUE(testsupport::WriteFile(QString::fromStdString(Target()), kPreviousContent));
    ScriptedServer server(sixHops);
    EXPECT_EQ(Download(server.Url("/start")), 8);
    EXPECT_EQ(TargetContent(), kPreviousContent);
    // The address of the sixth hop is logged although it is not requested.
    EXPECT_EQ(m_log.Count({1, "<error> More than 5 redirects; the last one led to [" + server.Url("/hop6") + "]."}), 1)
        << m_log.Dump();
}

TEST_F(DownloadFixture, RedirectThatLeavesHttpOrNamesNothingEndsTheDownloadUntouched)
{
    // A result of 2 stands for an address that is not followed, as for the URL with the unclosed
    // bracket in the IPv6 tests; 8 stands for a redirect without any address.
    struct Row
    {
        QByteArray response;
        int nResult;
        std::string logEnd; // the end of the line after "<error> The redirect (...) from [url]"
    };
    const Row rows[] = {
        {Redirect(301, "https://example.com/a.zip"), 2,
         " to [https://example.com/a.zip] is not followed: only http:// addresses are."},
        {Redirect(308, "ftp://example.com/a.zip"), 2,
         " to [ftp://example.com/a.zip] is not followed: only http:// addresses are."},
        {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", 8, " names no Location."},
    };
    for (const Row& row : rows) {
        ScriptedServer server({Answer(row.response)});
        EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << row.response.toStdString();
        EXPECT_EQ(TargetContent(), kPreviousContent);
        // The refusal comes before any further connection.
        EXPECT_EQ(server.Accepted(), 1);
        // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at index 9,
        // "302" in the last row.
        const std::string status = row.response.mid(9, 3).toStdString();
        EXPECT_EQ(m_log.Count({1, "<error> The redirect (" + status + ") from [" + server.Url("/pkg/a.zip") + "]" +
                                      row.logEnd}),
                  1)
            << m_log.Dump();
    }
}

TEST(RedirectResolve, ReferencesOfEveryForm)
{
    // Has a port, two folders and a query, so each row shows which of these parts a reference
    // keeps.
    const char* base = "http://10.0.0.5:8080/pkg/sub/a.zip?x=1";
    // A full http address keeps its spelling, capitals included, and a bare host gains the "/"
    // that a request needs. "//" takes only the scheme from the base, "/" the host and port too,
    // and a plain name also the folder. "?y=2" keeps the file and replaces the query. The fragment
    // is dropped.
    const std::pair<const char*, const char*> rows[] = {
        {"http://other/b.zip", "http://other/b.zip"},
        {"HTTP://Other:81/b.zip", "HTTP://Other:81/b.zip"},
        {"http://other", "http://other/"},
        {"//cdn.local/b.zip", "http://cdn.local/b.zip"},
        {"/b.zip", "http://10.0.0.5:8080/b.zip"},
        {"b.zip", "http://10.0.0.5:8080/pkg/sub/b.zip"},
        {"?y=2", "http://10.0.0.5:8080/pkg/sub/a.zip?y=2"},
        {"b.zip#part", "http://10.0.0.5:8080/pkg/sub/b.zip"},
    };
    for (const auto& [location, expected] : rows) {
        std::string target;
        EXPECT_TRUE(redirect::Resolve(base, location, target)) << location;
        EXPECT_EQ(target, expected) << location;
    }
    std::string target;
    // Other schemes are refused, and so is a reference that is empty, or would be once its
    // fragment is cut off, as it names no new address.
    for (const char* refused : {"https://x/a.zip", "ftp://x/a", "mailto:a@b", "", "#only"})
        EXPECT_FALSE(redirect::Resolve(base, refused, target)) << refused;
}
