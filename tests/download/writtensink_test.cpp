// The sink a download tells of every byte it writes.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "download/writtensink.h"

using namespace testsupport;

namespace {

// What the sink was told: the bytes since the last start, and how often it started.
class RecordingSink : public CWrittenSink
{
public:
    void Started() override
    {
        ++m_nStarts;
        m_bytes.clear();
    }
    void Written(const char* data, std::size_t size) override { m_bytes.append(data, static_cast<int>(size)); }

    int m_nStarts = 0;
    QByteArray m_bytes;
};

struct SinkCase
{
    const char* name;
    std::vector<ServerScript> connections;
    int nResult;
};

QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    return bytes;
}

std::vector<SinkCase> Cases()
{
    const QByteArray big = Pattern(300 * 1024);
    return {
        // The first connection only shows the header; the body comes on the second.
        {"PlainBody",
         {{ReadRequest(), Send(PlainResponse("200 OK", big))}, {ReadRequest(), Send(PlainResponse("200 OK", big))}},
         0},
        {"SmallChunks",
         {{ReadRequest(), Send(ChunkedHeader() + Chunk(big.left(1000)) + Chunk(big.mid(1000, 3000))), Pause(50),
           Send(Chunk(big.mid(4000, 10)) + kLastChunk)}},
         0},
        // A chunk larger than the receive buffer is written through it as its bytes arrive.
        {"ChunkLargerThanTheBuffer", {{ReadRequest(), Send(ChunkedHeader() + Chunk(big) + kLastChunk)}}, 0},
        {"CutShort", {{ReadRequest(), Send(ChunkedHeader() + Chunk("abc"))}}, 8},
    };
}

void PrintTo(const SinkCase& row, std::ostream* out)
{
    *out << row.name;
}

class WrittenSinkTest : public DownloadFixture, public ::testing::WithParamInterface<SinkCase> {};

} // namespace

TEST_P(WrittenSinkTest, HoldsExactlyTheBytesOfTheFile)
{
    ScriptedServer server(GetParam().connections);
    ASSERT_TRUE(server.Listening());
    RecordingSink sink;
    m_downloader->SetWrittenSink(&sink);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), GetParam().nResult) << m_log.Dump();
    EXPECT_EQ(sink.m_nStarts, 1);
    EXPECT_EQ(sink.m_bytes, TargetContent());
    EXPECT_FALSE(sink.m_bytes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bodies, WrittenSinkTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SinkCase>& row) { return std::string(row.param.name); });

// A download that fails before it opens its target tells the sink nothing.
TEST_F(DownloadFixture, SinkHearsNothingWhenTheTargetIsNeverOpened)
{
    ScriptedServer server({{ReadRequest(), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx")}});
    ASSERT_TRUE(server.Listening());
    RecordingSink sink;
    m_downloader->SetWrittenSink(&sink);

    EXPECT_EQ(Download(server.Url("/pkg/a.zip")), 8);
    EXPECT_EQ(sink.m_nStarts, 0);
    EXPECT_EQ(TargetContent(), kPreviousContent);
}
