// Chunked responses, decoded on the connection of the request.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"

using namespace testsupport;

namespace {

// The receive wait for the rows in which the server falls silent, short so that several periods
// pass quickly.
constexpr int kShortWaitMs = 150;
// Much longer than the waits of the rows, so a download that ends while the server holds the
// connection has ended by its own decision. It also limits how long a test waits for the server to
// finish.
constexpr int kHoldMs = 20000;

struct ExpectedLine
{
    LogLine line;
    // The exact number of times the line must be logged, so a repeated line fails as well as a
    // missing one.
    int nTimes = 1;
};

struct ChunkedCase
{
    const char* name;
    ServerScript response; // what the server does after reading the request
    // In these rows 0 is a complete download and 6 is no response at all. 8 covers everything that
    // goes wrong after the header: a body cut short, a malformed chunk, a 404 and ten silent
    // periods.
    int nResult;
    QByteArray file;                 // the target afterwards (kPreviousContent: untouched)
    std::vector<ExpectedLine> lines; // "{file}" stands for the target
    // Handed to SetWaits before the download; the three rows about silence lower it to
    // kShortWaitMs.
    int nWaitMs = 5000;
};

// The header alone in the first read, the body in the receive loop.
ServerScript HeaderThen(const QByteArray& header, ServerScript body)
{
    // Without the pause header and body could arrive in one read and take the path for a first
    // read that already holds data.
    ServerScript script{Send(header), Pause(100)};
    script.insert(script.end(), body.begin(), body.end());
    return script;
}

std::string WithTarget(std::string text, const std::string& target)
{
    const std::string marker = "{file}";
    // The search starts from the beginning after each replacement, so target must not contain the
    // marker itself; otherwise the loop would not end.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.replace(at, marker.size(), target);
    return text;
}

// 26 letters, which is 1a in the hexadecimal size line of a chunk.
const QByteArray kAlphabet = "abcdefghijklmnopqrstuvwxyz";

// Pairs such as 13 -- 0 in the expected lines are the body bytes received, framing included, and
// the decoded bytes written. For "abc" the chunk is 3, CR LF, three letters, CR LF: 8 received, 3
// written. In EmptySizeLine the good chunk has 7 bytes and the bad one 7 more, which gives 14 --
// 2. Changing the data of a row therefore means counting both numbers again.
std::vector<ChunkedCase> Cases()
{
    // With b500 this makes 1500 decoded bytes, the number after the dot in the Etag of the first
    // row. Reaching it ends the download without a terminating chunk. The header name counts in
    // the spelling Etag alone: the row with ETag takes no length from it, so the close there is a
    // failure although all 10 bytes came.
    const QByteArray a1000(1000, 'a');
    const QByteArray b500(500, 'b');
    // 4089 is ff9 in hexadecimal, so the chunk takes 3 + 2 + 4089 + 2 = 4096 bytes and just fills
    // the buffer. The row with ffa announces 4090 bytes and needs 4097, one too many to be held
    // whole.
    const QByteArray x4089(4089, 'x');
    // In ChunkSplitAcrossReads the first read brings 4 + 13 = 17 bytes and nothing can be written
    // yet. The second completes the chunk of 4 + 26 + 2 = 32 bytes, and the 5 bytes of the
    // terminating chunk remain from a buffer of 37. In SizeBeyond32Bits the size cut to 32 bits
    // would be 3 and fit "abc" exactly, so the row fails if the overflow goes unnoticed.
    return {
        {"EtagLengthEndsTheDownloadWhileTheServerStaysOpen",
         HeaderThen(ChunkedHeader("200 OK", "Etag: \"5f3a.1500\"\r\n"),
                    {Send(Chunk(a1000)), Send(Chunk(b500)), HoldOpen(kHoldMs)}),
         0, a1000 + b500, {{4, "<debug> Finish to download. 1500"}}},
        {"TerminatingChunkEndsTheDownloadWhileTheServerStaysOpen",
         HeaderThen(ChunkedHeader(), {Send(Chunk("hello ") + Chunk("world")), Pause(100), Send(kLastChunk),
                                      HoldOpen(kHoldMs)}),
         0, "hello world", {{4, "<debug> Finish to download. 11"}}},
        {"WholeBodyInTheFirstRead",
         {Send(ChunkedHeader() + Chunk("first read") + kLastChunk), HoldOpen(kHoldMs)},
         0, "first read", {{1, "<Info>Open file[-{file}] Success."}, {1, "<Info>end write first file[-{file}]."}}},
        {"CapitalTEtagIsNoLength",
         HeaderThen(ChunkedHeader("200 OK", "ETag: \"a.10\"\r\n"), {Send(Chunk("0123456789"))}),
         8, "0123456789",
         {{1, "<error> The server closed the connection before the end of the file. 15 -- 10"}}},
        {"ChunkSplitAcrossReads",
         HeaderThen(ChunkedHeader(), {Send("1a\r\n" + kAlphabet.left(13)), Pause(150),
                                      Send(kAlphabet.mid(13) + "\r\n" + kLastChunk)}),
         0, kAlphabet,
         {{4, "<debug> already write len = 0, cur surpluslen = 17"},
          {4, "<debug> already write len = 26, cur surpluslen = 5, cur packetlen = 32, cur_buf_len = 37"}}},
        {"ThreeChunksInOneRead",
         HeaderThen(ChunkedHeader(), {Send(Chunk("aaaaa") + Chunk("bbbbb") + Chunk("ccccc")), Pause(100),
                                      Send(kLastChunk)}),
         0, "aaaaabbbbbccccc",
         {{4, "<debug> already write len = 5, cur surpluslen = 20, cur packetlen = 10, cur_buf_len = 30"},
          {4, "<debug> already write len = 10, cur surpluslen = 10, cur packetlen = 10, cur_buf_len = 20"},
          // once more for the read of the terminating chunk
          {{4, "<debug> already write len = 15, cur surpluslen = 0"}, 2}}},
        {"ChunkExtensionIsIgnored",
         HeaderThen(ChunkedHeader(), {Send("1a;name=\"value\"\r\n" + kAlphabet + "\r\n" + kLastChunk)}),
         0, kAlphabet, {}},
        {"ChunkThatFillsTheWholeBuffer",
         HeaderThen(ChunkedHeader(), {Send(Chunk(x4089)), Pause(100), Send(kLastChunk)}),
         0, x4089, {}},
        {"CloseBeforeTheTerminatingChunk",
         HeaderThen(ChunkedHeader(), {Send(Chunk("abc"))}),
         8, "abc", {{1, "<error> The server closed the connection before the end of the file. 8 -- 3"}}},
        {"CloseBeforeTheEtagLength",
         HeaderThen(ChunkedHeader("200 OK", "Etag: \"v.10\"\r\n"), {Send(Chunk("abcde"))}),
         8, "abcde", {{1, "<error> The server closed the connection before the end of the file. 10 -- 5"}}},
        {"DataNotFollowedByCrLf",
         HeaderThen(ChunkedHeader(), {Send("3\r\nabcXY0\r\n\r\n")}),
         8, "", {{1, "<error> Bad chunk in the response. 13 -- 0"}}},
        {"SizeLineNotHex",
         HeaderThen(ChunkedHeader(), {Send("zz\r\nabc\r\n")}),
         8, "", {{1, "<error> Bad chunk in the response. 9 -- 0"}}},
        {"EmptySizeLine",
         HeaderThen(ChunkedHeader(), {Send(Chunk("ok") + "\r\nabc\r\n")}),
         8, "ok", {{1, "<error> Bad chunk in the response. 14 -- 2"}}},
        {"NegativeSize",
         HeaderThen(ChunkedHeader(), {Send("-5\r\nabcde\r\n")}),
         8, "", {{1, "<error> Bad chunk in the response. 11 -- 0"}}},
        {"SizeBeyond32Bits",
         HeaderThen(ChunkedHeader(), {Send("100000003\r\nabc\r\n")}),
         8, "", {{1, "<error> Bad chunk in the response. 16 -- 0"}}},
        // One byte more than the buffer holds: streamed, so a close in its data is no success.
        {"ChunkLargerThanTheBufferCutShort",
         HeaderThen(ChunkedHeader(), {Send("ffa\r\nabc")}),
         8, "abc", {{1, "<error> The server closed the connection before the end of the file. 8 -- 3"}}},
        {"SizeLineWithoutEndFillingTheBuffer",
         HeaderThen(ChunkedHeader(), {Send(QByteArray(4096, 'f'))}),
         8, "", {{1, "<error> Bad chunk in the response. 4096 -- 0"}}},
        {"BlankLineInALaterRead",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"), Pause(300), Send("\r\n" + Chunk("late") + kLastChunk)},
         0, "late", {{1, "<Info>end write first file[-{file}]."}}},
        {"NotFoundEvenWithTheWholeBodyInTheFirstRead",
         {Send(ChunkedHeader("404 Not Found") + Chunk("missing") + kLastChunk)},
         8, "missing", {{1, "<error> HTTP Response error."}, {1, "<Info>end recv file[-{file}]."}}},
        {"NotFoundReachingTheEtagLengthInTheFirstRead",
         {Send(ChunkedHeader("404 Not Found", "Etag: \"n.7\"\r\n") + Chunk("missing")), HoldOpen(kHoldMs)},
         8, "missing", {{1, "<error> HTTP Response error."}}},
        {"NoResponse",
         {HoldOpen(kHoldMs)},
         6, DownloadFixture::kPreviousContent, {{1, "<error>Get the response error. 0"}}, kShortWaitMs},
        {"SilenceAfterDataCostsOneFreePeriod",
         HeaderThen(ChunkedHeader(), {Send(Chunk("abc")), Pause(4 * kShortWaitMs), Send(Chunk("def") + kLastChunk)}),
         0, "abcdef", {{1, "<Info>Recv the file timeout 8 -- 3"}}, kShortWaitMs},
        {"TenSilentPeriodsEndTheTransfer",
         HeaderThen(ChunkedHeader(), {Send(Chunk("abc")), HoldOpen(kHoldMs)}),
         8, "abc", {{1, "<Info>Recv the file timeout 8 -- 3"}, {1, "<error>Recv the file timeout 8 -- 3"}},
         kShortWaitMs},
    };
}

// Tells whether the server keeps the connection open at some step. For such scripts alone can the
// test ask whether the client closed first.
bool Holds(const ServerScript& script)
{
    for (const ServerStep& step : script)
        if (step.kind == ServerStep::Kind::HoldOpen)
            return true;
    return false;
}

void PrintTo(const ChunkedCase& row, std::ostream* out)
{
    *out << row.name;
}

// The fixture is joined with the parameter interface here, so that the plain TEST_F tests below
// can use it without a parameter.
class ChunkedTest : public DownloadFixture, public ::testing::WithParamInterface<ChunkedCase> {};

} // namespace

TEST_P(ChunkedTest, EndsWithTheResultAndFileOfItsCase)
{
    const ChunkedCase& row = GetParam();
    // The request is read in full before the row's steps run, so a row describes the response
    // alone.
    ServerScript script{ReadRequest()};
    script.insert(script.end(), row.response.begin(), row.response.end());
    ScriptedServer server({script});
    ASSERT_TRUE(server.Listening());
    // Has to come before the download, which uses these waits from its start.
    SetWaits(row.nWaitMs);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << m_log.Dump();
    EXPECT_EQ(TargetContent(), row.file);
    for (const ExpectedLine& line : row.lines) {
        // The target's path is known only at run time, so it is put into the expected text here.
        const LogLine expected{line.line.nLevel, WithTarget(line.line.text, Target())};
        EXPECT_EQ(m_log.Count(expected), line.nTimes) << expected.text << "\n" << m_log.Dump();
    }
    // Every decoded byte written reaches the progress callback, as in the plain transfer.
    const bool written = row.file != kPreviousContent;
    // An untouched target means that no byte was decoded, so the callback must have reported
    // nothing.
    EXPECT_EQ(ProgressSum(), written ? row.file.size() : 0);
    // The server finishes only when its script is through, which for a held connection depends on
    // the client closing it.
    ASSERT_TRUE(server.WaitDone(kHoldMs)) << "the download left its connection open";
    // One connection in all: failed rows are not tried again.
    EXPECT_EQ(server.Accepted(), 1);
    if (Holds(row.response)) {
        // The index is that of the connection, and there is just the first.
        EXPECT_TRUE(server.PeerClosedWhileHeld(0)) << "the download did not end while the server stayed open";
    }
}

INSTANTIATE_TEST_SUITE_P(Responses, ChunkedTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ChunkedCase>& row) {
                             // GoogleTest accepts letters, digits and underscores here, and each
                             // name may appear once.
                             return std::string(row.param.name);
                         });

TEST_F(DownloadFixture, AChunkedBodyLongerThanTheSizeLimitStopsThereAndFails)
{
    ScriptedServer server({{ReadRequest(), Send(ChunkedHeader() + Chunk(QByteArray(3000, 'a')) + Chunk(QByteArray(3000, 'b')) +
                                                kLastChunk)}});
    ASSERT_TRUE(server.Listening());
    // The first chunk brings the file to 3000 bytes and the second would bring it to 6000. It is
    // dropped whole, not cut to fill the file up to 4000.
    m_downloader->SetSizeLimit(4000);
    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), 8);
    // Result 8 has several causes; this flag tells the limit from the others.
    EXPECT_TRUE(m_downloader->SizeLimitPassed());
    EXPECT_EQ(TargetContent(), QByteArray(3000, 'a')) << "nothing beyond the limit is written";
}

// At the threshold a log has by default the per-chunk lines are left out; the transfer's other
// debug lines are still written.
TEST_F(DownloadFixture, PerChunkLinesAreLeftOutAtTheDefaultThreshold)
{
    // The same three chunks in one read give per-chunk lines in ThreeChunksInOneRead, so their
    // absence here comes from the threshold and not from the data.
    ScriptedServer server({{ReadRequest(), Send(ChunkedHeader()), Pause(100),
                            Send(Chunk("aaaaa") + Chunk("bbbbb") + Chunk("ccccc")), Pause(100), Send(kLastChunk)}});
    ASSERT_TRUE(server.Listening());
    // A capture and a downloader of their own, because the fixture's log lets the per-chunk lines
    // through, as the rows above show.
    LogCapture defaultLog;
    CHTTPDownloader downloader(defaultLog.Log(), nullptr);
    ASSERT_TRUE(downloader.InitSocket());

    EXPECT_EQ(downloader.Download(server.Url("/pkg/a.zip"), Target()), 0) << defaultLog.Dump();
    EXPECT_EQ(TargetContent(), "aaaaabbbbbccccc");
    EXPECT_EQ(defaultLog.CountStartingWith("<debug> already write len"), 0) << defaultLog.Dump();
    // A level 4 line that must still appear, 3 times 5 bytes; without it the count of 0 could also
    // mean that nothing was logged at all.
    EXPECT_TRUE(defaultLog.Has(4, "<debug> Finish to download. 15")) << defaultLog.Dump();
}
