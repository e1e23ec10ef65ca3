// Bodies in a content coding: gzip and deflate are decoded on their way to the file, in the
// chunked and in the plain transfer, however the coded bytes are split; any other coding is
// refused before the file is opened; a coded body that is broken or cut short is no success.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "download/contentdecoder.h"

#include <QRandomGenerator>

#include <zlib.h>

using namespace testsupport;

namespace {

constexpr int kGzip = 16 + MAX_WBITS;
constexpr int kZlib = MAX_WBITS;
constexpr int kRaw = -MAX_WBITS;

QByteArray Compressed(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Text that compresses well but not to nothing: a megabyte of it inflates from few reads.
QByteArray Text(int size)
{
    QByteArray text;
    QRandomGenerator generator(11);
    while (text.size() < size)
        text += "line " + QByteArray::number(generator.bounded(1000)) + " of the manifest\n";
    return text.left(size);
}

QByteArray InChunks(const QByteArray& body, int chunkSize)
{
    QByteArray chunks;
    for (int at = 0; at < body.size(); at += chunkSize)
        chunks += Chunk(body.mid(at, chunkSize));
    return chunks + kLastChunk;
}

QByteArray CodedChunked(const QByteArray& coding, const QByteArray& body, int chunkSize = 4000)
{
    return ChunkedHeader("200 OK", "Content-Encoding: " + coding + "\r\n") + InChunks(body, chunkSize);
}

QByteArray CodedPlain(const QByteArray& coding, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct CodingCase
{
    const char* name;
    std::vector<ServerScript> connections; // after the request on each connection
    int nResult;
    QByteArray file; // the target afterwards (kPreviousContent: not opened); kPartial: not looked at
    std::string logLine = {}; // a level-1 line the download must log
};

// The part of a broken body decoded before the failure is left in the file, as a failed
// identity body leaves its bytes; how much that is depends on zlib's steps.
const QByteArray kPartial = "(partial)";

std::vector<ServerScript> Once(const QByteArray& response)
{
    return {{Send(response)}};
}

std::vector<CodingCase> Cases()
{
    const QByteArray manifest = "[ver]\r\nversion=2.0\r\n[files]\r\n0=base.zip,1234,abcdef\r\n";
    const QByteArray big = Text(1 << 20);
    const QByteArray gzip = Compressed(manifest, kGzip);
    const QByteArray bigGzip = Compressed(big, kGzip);
    const QByteArray untouched = DownloadFixture::kPreviousContent;
    return {
        {"GzipChunked", Once(CodedChunked("gzip", gzip)), 0, manifest},
        {"GzipPlain", Once(CodedPlain("gzip", gzip)), 0, manifest},
        {"XGzipInCapitals", Once(CodedChunked("X-GZIP", gzip)), 0, manifest},
        {"DeflateWithZlibWrapping", Once(CodedChunked("deflate", Compressed(manifest, kZlib))), 0, manifest},
        {"RawDeflate", Once(CodedPlain("deflate", Compressed(manifest, kRaw))), 0, manifest},
        {"DeflateSplitAfterItsFirstByte", Once(CodedChunked("deflate", Compressed(manifest, kZlib), 1)), 0, manifest},
        {"IdentityAmongTheCodings", Once(CodedChunked("identity, gzip", gzip)), 0, manifest},
        {"IdentityAlone", Once(CodedPlain("identity", manifest)), 0, manifest},
        {"TwoGzipMembers", Once(CodedChunked("gzip", gzip + Compressed("tail\n", kGzip))), 0, manifest + "tail\n"},
        {"LargeGzipInSmallChunks", Once(CodedChunked("gzip", bigGzip, 700)), 0, big},
        {"LargeGzipPlainInPieces",
         {{Send(CodedPlain("gzip", bigGzip))},
          {Send(CodedPlain("gzip", bigGzip).left(5000)), Pause(50), Send(CodedPlain("gzip", bigGzip).mid(5000))}},
         0, big},
        {"Brotli", Once(CodedPlain("br", "\x1b\x03raw")), 8, untouched,
         "<error> The response uses the content coding [br], which cannot be decoded."},
        {"GzipTwice", Once(CodedChunked("gzip, gzip", Compressed(gzip, kGzip))), 8, untouched,
         "<error> The response uses the content coding [gzip, gzip], which cannot be decoded."},
        {"Compress", Once(CodedChunked("compress", "raw")), 8, untouched},
        {"GzipCutShortChunked", Once(CodedChunked("gzip", bigGzip.left(bigGzip.size() / 2))), 8, kPartial,
         "<error> The gzip body ends before its coded stream."},
        {"GzipCutShortPlain", Once(CodedPlain("gzip", gzip.chopped(6))), 4, kPartial,
         "<error> The gzip body does not decode or ends before its coded stream."},
        {"NoGzipAtAllChunked", Once(CodedChunked("gzip", manifest)), 8, "",
         "<error> The gzip body does not decode."},
        {"BytesAfterTheDeflateStream", Once(CodedPlain("deflate", Compressed(manifest, kZlib) + "junk")), 4, manifest,
         "<error> The deflate body does not decode or ends before its coded stream."},
    };
}

void PrintTo(const CodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class ContentCodingTest : public DownloadFixture, public ::testing::WithParamInterface<CodingCase> {};

} // namespace

TEST_P(ContentCodingTest, EndsWithTheResultAndFileOfItsCase)
{
    const CodingCase& row = GetParam();
    ScriptedServer server(AnsweringEachRequest(row.connections));
    ASSERT_TRUE(server.Listening());

    EXPECT_EQ(Download(server.Url("/updateNew.ini")), row.nResult) << m_log.Dump();
    const QByteArray file = TargetContent();
    if (row.file != kPartial) {
        EXPECT_EQ(file.size(), row.file.size());
        EXPECT_TRUE(file == row.file) << file.left(200).toStdString();
    }
    if (!row.logLine.empty()) {
        EXPECT_EQ(m_log.Count({1, row.logLine}), 1) << m_log.Dump();
    }
    if (row.file == kPreviousContent) {
        EXPECT_EQ(server.Accepted(), 1) << "refused on the first connection";
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, ContentCodingTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CodingCase>& row) { return std::string(row.param.name); });
