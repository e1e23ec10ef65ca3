// Hostile and unusual responses, class by class: what is read from the status line, the
// transfer codings, the Content-Length, the trailer section and chunks of any size. Each row
// gives the result, the target file afterwards (kPreviousContent: not opened) and how many
// connections the download made.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"

using namespace testsupport;

namespace {

// Serves both as the time a server keeps a connection open and as the longest wait for a server to
// finish. It is far above the pauses in the scripts, so a download that waits for the close stands
// out from one that ends by itself.
constexpr int kHoldMs = 20000;

struct ResponseCase
{
    const char* name;
    // One script per expected connection, in order. It must not be empty, as the test looks at the
    // last one.
    std::vector<ServerScript> connections; // what the server does after reading each request
    int nResult;
    QByteArray file;
    // A count of 0 or more also makes the test return without waiting for the server to finish, so
    // giving 1 for a single script is not quite the same as leaving -1.
    int nAccepted = -1; // connections the download makes; -1: one per script
};

// The period of 23 does not divide the usual block sizes. Byte 4096 is 'c' (4096 % 23 = 2) while
// byte 0 is 'a', so a block written twice, lost or shifted by 4096 bytes changes the content.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// The fields must bring their own line ends, one "\r\n" each, while the status line gets its end
// here. With empty fields the header is the status line followed directly by the empty line.
QByteArray Response(const QByteArray& statusLine, const QByteArray& fields, const QByteArray& body)
{
    return statusLine + "\r\n" + fields + "\r\n" + body;
}

// The length is text and is not checked against the body, so that rows can send "+5", "0x5" or a
// number larger than what follows.
QByteArray WithLength(const QByteArray& length, const QByteArray& body)
{
    return Response("HTTP/1.1 200 OK", "Content-Length: " + length + "\r\n", body);
}

std::vector<ServerScript> Once(const QByteArray& response)
{
    return {{Send(response)}};
}

// A plain answer refused at its first sight, before the file is opened.
ResponseCase Refused(const char* name, const QByteArray& response)
{
    // Result 4 with the previous content means that the header was turned down while the target
    // was still untouched.
    return {name, Once(response), 4, DownloadFixture::kPreviousContent, 1};
}

// Ends in its own "\r\n", so further fields can be appended to it directly.
const QByteArray kChunked = "Transfer-Encoding: chunked\r\n";

// Status lines: only the first line of the header counts.
std::vector<ResponseCase> StatusCases()
{
    // A well-formed chunked body goes with most rows, so that the header alone decides. Result 8
    // comes with two different files: a readable header with a status other than 200 still has its
    // body written ("missing"), whereas a malformed header leaves the target unopened. The plain
    // 404 gives 4 instead, with its page in the file.
    const QByteArray body = Chunk("missing") + kLastChunk;
    return {
        {"NotFoundWithA200LineInAField",
         Once(Response("HTTP/1.1 404 Not Found", "X-Note: HTTP/1.1 200 OK\r\n" + kChunked, body)), 8, "missing"},
        {"PlainNotFoundWithA200LineInAField",
         Once(Response("HTTP/1.1 404 Not Found", "X-Note: HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", "page")),
         4, "page"},
        {"Created", Once(Response("HTTP/1.1 201 Created", kChunked, body)), 8, "missing"},
        {"OkWithAnotherReason", Once(Response("HTTP/1.1 200 Fine", kChunked, body)), 0, "missing"},
        {"OkWithoutReason", Once(Response("HTTP/1.1 200", kChunked, body)), 0, "missing"},
        {"OkOfHttp10", Once(Response("HTTP/1.0 200 OK", "Content-Length: 2\r\n", "ok")), 0, "ok"},
        {"FourDigitStatus", Once(Response("HTTP/1.1 2000 OK", kChunked, body)), 8, DownloadFixture::kPreviousContent},
        {"LowerCaseVersion", Once(Response("http/1.1 200 OK", kChunked, body)), 8, DownloadFixture::kPreviousContent},
        {"NoStatusLine", Once(Response("Transfer-Encoding: chunked", "", body)), 8, DownloadFixture::kPreviousContent},
        {"FieldLineWithoutColon", Once(Response("HTTP/1.1 200 OK", kChunked + "no colon here\r\n", body)),
         8, DownloadFixture::kPreviousContent},
        {"FoldedFieldLine", Once(Response("HTTP/1.1 200 OK", kChunked + "X-A: b\r\n c\r\n", body)),
         8, DownloadFixture::kPreviousContent},
        {"BlankBeforeTheColon", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding : chunked\r\n", body)),
         8, DownloadFixture::kPreviousContent},
    };
}

// Transfer codings: a lone "chunked" is decoded, nothing else is ever written raw.
std::vector<ResponseCase> CodingCases()
{
    const QByteArray body = Chunk("decoded") + kLastChunk;
    // Expected where the coding is refused: the target must not be opened, let alone receive
    // encoded bytes.
    const QByteArray untouched = DownloadFixture::kPreviousContent;
    // Two rows depend on exact sizes. "decoded" has 7 bytes, so a Content-Length of 3 that was
    // obeyed would cut it. In the last row the 10 bytes look like a closing chunk followed by more
    // data: a decoder switched on by the mere word "chunked" in X-Coding would stop at once and
    // leave an empty file.
    return {
        {"NameAndCodingInAnyCase", Once(Response("HTTP/1.1 200 OK", "tRANSFER-eNCODING: ChUnKeD\r\n", body)),
         0, "decoded"},
        {"ChunkedAmongBlanksAndEmptyElements",
         Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: , chunked ,\t\r\n", body)), 0, "decoded"},
        {"Gzip", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: gzip\r\n", "\x1f\x8b\x08 raw")), 8, untouched, 1},
        {"Deflate", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: deflate\r\n", "raw")), 8, untouched, 1},
        {"Identity", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: identity\r\n", "raw")), 8, untouched, 1},
        {"GzipThenChunked", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: gzip, chunked\r\n", body)),
         8, untouched},
        {"ChunkedThenGzip", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: chunked, gzip\r\n", body)),
         8, untouched},
        {"ChunkedTwice", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: chunked, chunked\r\n", body)),
         8, untouched},
        {"GzipAndChunkedInTwoFields",
         Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", body)),
         8, untouched},
        // The coding decides the framing; a Content-Length beside it is not used.
        {"ChunkedWithAContentLength",
         Once(Response("HTTP/1.1 200 OK", kChunked + "Content-Length: 3\r\n", body)), 0, "decoded"},
        {"ChunkedWithAnUnreadableContentLength",
         Once(Response("HTTP/1.1 200 OK", kChunked + "Content-Length: x\r\n", body)), 0, "decoded"},
        {"EmptyCodingList", Once(Response("HTTP/1.1 200 OK", "Transfer-Encoding:\r\n", body)), 8, untouched},
        {"ChunkedMentionedInAnotherField",
         Once(Response("HTTP/1.1 200 OK", "X-Coding: chunked\r\nContent-Length: 10\r\n", "0\r\n\r\nraw\r\n")),
         0, "0\r\n\r\nraw\r\n"},
    };
}

// Content-Length: digits only, one value, and not a byte more than it says.
std::vector<ResponseCase> LengthCases()
{
    const QByteArray untouched = DownloadFixture::kPreviousContent;
    const QByteArray ten = "0123456789";
    // 9223372036854775807 is the largest signed 64-bit value and is accepted as a length, so the
    // five bytes that arrive are written before the early close gives 4. One more overflows and is
    // refused before the file is opened. In the row with the later read, 2 of the 7 bytes in the
    // second piece still belong to the body. ZeroLength expects an empty file, not the previous
    // content: the target is opened although nothing is written.
    return {
        {"LengthReachedWhileTheServerStaysOpen",
         {{Send(WithLength("10", ten.left(4))), Pause(100), Send(ten.mid(4)), HoldOpen(kHoldMs)}},
         0, ten},
        {"BytesBeyondTheLengthInTheFirstRead", Once(WithLength("5", "helloEXTRA")), 0, "hello"},
        {"BytesBeyondTheLengthInALaterRead",
         {{Send(WithLength("5", "hel")), Pause(100), Send("loEXTRA"), HoldOpen(kHoldMs)}},
         0, "hello"},
        {"ZeroLength", {{Send(WithLength("0", "")), HoldOpen(kHoldMs)}}, 0, ""},
        {"AgreeingLengthsInTwoFields",
         Once(Response("HTTP/1.1 200 OK", "Content-Length: 5\r\ncontent-length: 5\r\n", "hello")), 0, "hello"},
        {"AgreeingLengthsInOneList", Once(WithLength("5, 5", "hello")), 0, "hello"},
        {"LargestLengthCutShort", Once(WithLength("9223372036854775807", "hello")), 4, "hello"},
        Refused("OverflowingLength", WithLength("9223372036854775808", "hello")),
        Refused("DisagreeingLengthsInTwoFields",
                Response("HTTP/1.1 200 OK", "Content-Length: 5\r\nContent-Length: 6\r\n", "hello!")),
        Refused("DisagreeingLengthsInOneList", WithLength("5, 6", "hello!")),
        Refused("SignedLength", WithLength("+5", "hello")),
        Refused("NegativeLength", WithLength("-1", "hello")),
        Refused("HexLength", WithLength("0x5", "hello")),
        Refused("LengthWithABlankInside", WithLength("1 0", ten)),
        Refused("LengthWithTrailingText", WithLength("5abc", "hello")),
        Refused("EmptyLength", WithLength("", "hello")),
    };
}

// The trailer section after the last chunk, and chunks larger than the receive buffer.
std::vector<ResponseCase> ChunkCases()
{
    const QByteArray header = ChunkedHeader();
    const QByteArray big = Pattern(100000);
    // 100000 is "186a0" in hexadecimal, so the chunk starts with 7 bytes of size line, then the
    // data, then "\r\n": 100009 bytes together. The cuts in the rows below count from the start of
    // that line.
    const QByteArray large = QByteArray::number(big.size(), 16) + "\r\n" + big + "\r\n";
    // 4096 is hexadecimal 1000, the size line written out in the row that sends this page.
    const QByteArray page = Pattern(4096);
    // The pauses part the pieces so that a boundary is likely to fall between two reads.
    // left(60000) includes the 7 bytes of the size line, which leaves 59993 bytes of data in the
    // file. A large chunk is written as it arrives, so a missing "\r\n" after it is noticed when
    // its data is already in the file: result 8, but the content is complete.
    return {
        {"TrailerFieldsAfterTheLastChunk",
         {{Send(header + Chunk("body") + "0\r\nX-Checksum: 1234\r\nExpires: never\r\n\r\n"), HoldOpen(kHoldMs)}},
         0, "body"},
        {"TrailerArrivingInPieces",
         {{Send(header), Pause(50), Send(Chunk("body") + "0\r\nX-Sum:"), Pause(100), Send(" 1\r\n"), Pause(100),
           Send("\r\n"), HoldOpen(kHoldMs)}},
         0, "body"},
        {"TrailerLineThatIsNoField", {{Send(header + Chunk("body") + "0\r\nnot a field\r\n\r\n")}}, 8, "body"},
        {"TrailerSectionLargerThanTheBuffer",
         {{Send(header + Chunk("body")), Pause(50), Send("0\r\nX-Long: " + QByteArray(5000, 'v') + "\r\n\r\n")}},
         8, "body"},
        {"CloseInsideTheTrailerSection", {{Send(header + Chunk("body") + "0\r\nX-Sum: 1\r\n")}}, 8, "body"},
        {"ChunkOfAWholePageAsProxiesSend",
         {{Send(header), Pause(50), Send("1000\r\n" + page + "\r\n" + Chunk("tail") + kLastChunk)}}, 0, page + "tail"},
        {"ChunkLargerThanTheBufferInPieces",
         {{Send(header), Pause(50), Send(large.left(3000)), Pause(50), Send(large.mid(3000, 50000)), Pause(50),
           Send(large.mid(53000)), Send(Chunk("small") + kLastChunk), HoldOpen(kHoldMs)}},
         0, big + "small"},
        {"LargeChunkWhoseCrLfIsSplit",
         {{Send(header), Pause(50), Send(large.chopped(1)), Pause(100), Send("\n" + kLastChunk)}}, 0, big},
        {"LargeChunkNotFollowedByCrLf",
         {{Send(header), Pause(50), Send(large.chopped(2) + "XY" + kLastChunk)}}, 8, big},
        {"LargeChunkCutShort", {{Send(header), Pause(50), Send(large.left(60000))}}, 8, big.left(60000 - 7)},
    };
}

std::vector<ResponseCase> Cases()
{
    std::vector<ResponseCase> cases;
    // The list holds plain function pointers, so a new group needs the same signature. The vector
    // returned by group() lives until the inner loop ends, which makes the references into it
    // valid.
    for (auto group : {StatusCases, CodingCases, LengthCases, ChunkCases})
        for (ResponseCase& row : group())
            cases.push_back(row);
    return cases;
}

bool Holds(const ServerScript& script)
{
    // Finds the step at any position in the script, not just at its end.
    for (const ServerStep& step : script)
        if (step.kind == ServerStep::Kind::HoldOpen)
            return true;
    return false;
}

void PrintTo(const ResponseCase& row, std::ostream* out)
{
    *out << row.name;
}

class ResponseTest : public DownloadFixture, public ::testing::WithParamInterface<ResponseCase> {};

} // namespace

TEST_P(ResponseTest, EndsWithTheResultAndFileOfItsCase)
{
    const ResponseCase& row = GetParam();
    // The rows script just the answers; the reading of each request is put in front of them here.
    ScriptedServer server(AnsweringEachRequest(row.connections));
    ASSERT_TRUE(server.Listening());

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), row.nResult) << m_log.Dump();
    const QByteArray file = TargetContent();
    // The sizes are compared on their own first, because the check of the content shows no more
    // than the first 200 bytes. Comparing with EXPECT_EQ would print up to 100000 bytes on a
    // failure.
    EXPECT_EQ(file.size(), row.file.size());
    EXPECT_TRUE(file == row.file) << file.left(200).toStdString();
    if (row.nAccepted >= 0) {
        // A connection the download made has been served before the download returned.
        EXPECT_EQ(server.Accepted(), row.nAccepted);
        return;
    }
    // Without a close from the download, a held connection would keep the server busy for the
    // whole hold time.
    ASSERT_TRUE(server.WaitDone(kHoldMs)) << "the download left its connection open";
    EXPECT_EQ(server.Accepted(), static_cast<int>(row.connections.size()));
    const size_t last = row.connections.size() - 1;
    if (Holds(row.connections[last])) {
        // The result and the file could also be right if the download had waited for the server to
        // hang up. This shows that it found the end of the body from the framing and closed first.
        EXPECT_TRUE(server.PeerClosedWhileHeld(static_cast<int>(last)))
            << "the download did not end while the server stayed open";
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, ResponseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ResponseCase>& row) {
                             return std::string(row.param.name);
                         });
