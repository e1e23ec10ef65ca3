// Continuing a partial file: Range and If-Range in the request; a 206 with the rest continues
// the file, a 200 starts it over, anything else fails.
#include "download/downloadfixture.h"

#include "common/nginxserver.h"
#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "download/writtensink.h"

using namespace testsupport;

namespace {

// kPartial has to be the beginning of kWhole: the rows count on its 5 bytes being offsets 0 to 4
// and on the rest starting at 5.
const QByteArray kWhole = "abcdefghij";
const QByteArray kPartial = "abcde";

// The Content-Length is taken from the body, so it always agrees with what is sent. A row that
// needs a wrong length has to write out its answer itself, as the one that closes early does.
QByteArray Answer(const QByteArray& status, const QByteArray& fields, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// Dropping the bytes at each start leaves those of the latest start, which is what a file begun
// afresh holds.
class CollectingSink : public CWrittenSink
{
public:
    void Started() override { m_bytes.clear(); }
    void Written(const char* data, std::size_t size) override { m_bytes.append(data, static_cast<int>(size)); }
    QByteArray m_bytes;
};

struct ResumeCase
{
    const char* name;
    QByteArray answer;
    int nResult;
    QByteArray file;
    // Whether the old bytes were kept and added to. It can be true for a failed download as well,
    // when the connection breaks in the middle of the rest.
    bool bContinued;
    // The sum of all reported progress. It equals the size of the file column in each row, so the
    // 5 bytes already on disk count once the file is continued.
    long long nProgress;
};

std::vector<ResumeCase> Cases()
{
    const QByteArray rest = kWhole.mid(5);
    // Content-Range counts from zero and includes its last byte: "5-9/10" is the missing half
    // "fghij". A 206 that starts at 4, stops at 8 or names no range replaces the partial file with
    // its own body and fails with 4. In the last row 2 of 5 announced bytes come, so 5 + 2 = 7
    // bytes stay for another try.
    return {
        {"RestOfTheFileContinuesIt", Answer("206 Partial Content", "Content-Range: bytes 5-9/10\r\n", rest), 0,
         kWhole, true, 10},
        {"WholeFileStartsItOver", Answer("200 OK", "ETag: \"v2\"\r\n", "ABCDEFGHIJKL"), 0, "ABCDEFGHIJKL", false,
         12},
        {"RangeFromAnotherOffsetFails", Answer("206 Partial Content", "Content-Range: bytes 4-9/10\r\n", "efghij"),
         4, "efghij", false, 6},
        {"RangeShortOfTheEndFails", Answer("206 Partial Content", "Content-Range: bytes 5-8/10\r\n", "fghi"), 4,
         "fghi", false, 4},
        {"RangeWithoutContentRangeFails", Answer("206 Partial Content", "", rest), 4, rest, false, 5},
        {"NotSatisfiableFails", Answer("416 Range Not Satisfiable", "Content-Range: bytes */10\r\n", ""), 4, "",
         false, 0},
        {"ClosedInTheRestKeepsWhatCame",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\nfg", 4,
         "abcdefg", true, 7},
    };
}

void PrintTo(const ResumeCase& row, std::ostream* out)
{
    *out << row.name;
}

class ResumeTest : public DownloadFixture, public ::testing::WithParamInterface<ResumeCase> {};

} // namespace

TEST_P(ResumeTest, AnswerToTheRangeRequestDecides)
{
    const ResumeCase& row = GetParam();
    ASSERT_TRUE(WriteFile(QString::fromStdString(Target()), kPartial));
    ScriptedServer server({{ReadRequest(), Send(row.answer)}});
    CollectingSink sink;
    m_downloader->SetWrittenSink(&sink);

    CHTTPDownloader::ResumeFrom from;
    // Must match the size of the partial file written above, as the rest is added right behind it.
    from.nOffset = kPartial.size();
    // The quotes are part of the entity tag and are sent with it.
    from.validator = "\"v1\"";
    EXPECT_EQ(m_downloader->Download(server.Url("/pkg/a.zip"), Target(), from), row.nResult) << m_log.Dump();
    EXPECT_EQ(TargetContent(), row.file);
    // For a continued file this means that the sink is also given the 5 bytes that were on disk
    // before, though they did not come over this connection.
    EXPECT_EQ(sink.m_bytes, row.file) << "the sink does not hold the file from its first byte";
    EXPECT_EQ(m_downloader->LastTransfer().bContinued, row.bContinued);
    EXPECT_EQ(ProgressSum(), row.nProgress);
    ASSERT_TRUE(server.WaitDone(5000));
    // The leading "\r\n" ties the match to the start of a line, and the two fields have to follow
    // each other. "5-" without an end asks for everything from offset 5 on.
    EXPECT_TRUE(server.Received().front().contains("\r\nRange: bytes=5-\r\nIf-Range: \"v1\"\r\n"))
        << server.Received().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, ResumeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ResumeCase>& row) { return std::string(row.param.name); });

TEST_F(DownloadFixture, BytesTheWindowCountedAlreadyAreNotReportedAgain)
{
    ASSERT_TRUE(WriteFile(QString::fromStdString(Target()), kPartial));
    ScriptedServer server(
        {{ReadRequest(), Send(Answer("206 Partial Content", "Content-Range: bytes 5-9/10\r\n", kWhole.mid(5)))}});
    // The 3 stands for bytes of the partial file that were already reported.
    CHTTPDownloader::ResumeFrom from{kPartial.size(), "\"v1\"", 3};

    EXPECT_EQ(m_downloader->Download(server.Url("/a.zip"), Target(), from), 0) << m_log.Dump();
    // 2 of the 5 old bytes are still unreported and 5 new ones arrive, which makes 7.
    EXPECT_EQ(ProgressSum(), 10 - 3);
}

// Without a validator nothing vouches that the bytes on disk belong to the file on the server.
TEST_F(DownloadFixture, NoRangeRequestWithoutAUsableValidator)
{
    for (const std::string& validator : {std::string(), std::string("\"v1\"\r\nX-Injected: 1")}) {
        ASSERT_TRUE(WriteFile(QString::fromStdString(Target()), kPartial));
        ScriptedServer server({{ReadRequest(), Send(Answer("200 OK", "", kWhole))}});
        CHTTPDownloader::ResumeFrom from{kPartial.size(), validator, 0};
        EXPECT_EQ(m_downloader->Download(server.Url("/a.zip"), Target(), from), 0);
        ASSERT_TRUE(server.WaitDone(5000));
        EXPECT_FALSE(server.Received().front().contains("Range")) << server.Received().front().toStdString();
        EXPECT_EQ(TargetContent(), kWhole);
    }
}

struct ValidatorCase
{
    const char* name;
    QByteArray fields;
    // The expected value, empty if the response offers nothing to compare by.
    std::string validator;
};

class ValidatorTest : public DownloadFixture, public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(ValidatorTest, ResponseGivesTheValidatorForTheNextTry)
{
    ScriptedServer server({{ReadRequest(), Send(Answer("200 OK", GetParam().fields, kWhole))}});
    EXPECT_EQ(Download(server.Url("/a.zip")), 0);
    EXPECT_EQ(m_downloader->LastTransfer().validator, GetParam().validator);
}

// A strong tag wins over the date and keeps its quotes. If-Range needs a strong validator, so the
// W/ tag is passed over for the Last-Modified date. That row also writes the field names in lower
// case, which must not matter.
INSTANTIATE_TEST_SUITE_P(
    Fields, ValidatorTest,
    ::testing::Values(ValidatorCase{"StrongEtag", "ETag: \"5f3a-64\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
                                    "\"5f3a-64\""},
                      ValidatorCase{"WeakEtagGivesTheDate",
                                    "etag: W/\"x\"\r\nlast-modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
                                    "Mon, 01 Jan 2024 00:00:00 GMT"},
                      ValidatorCase{"None", "", ""}),
    [](const ::testing::TestParamInfo<ValidatorCase>& row) { return std::string(row.param.name); });

// nginx answers the range request of a cut download with the rest of the file.
TEST_F(DownloadFixture, NginxSendsTheRestOfACutFile)
{
    QTemporaryDir root;
    QByteArray content(700 * 1000 + 17, '\0');
    // The pattern repeats after 251 bytes, and 300000 is not a multiple of that (remainder 55).
    // Content resumed from a wrong offset, such as the start of the file, would therefore differ.
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131) % 251);
    ASSERT_TRUE(WriteFile(root.filePath("pkg/core.zip"), content));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog().toStdString();

    // A complete download comes first, because the validator has to be the one this server really
    // gives for the file.
    ASSERT_EQ(Download(nginx.Url("/pkg/core.zip")), 0) << m_log.Dump();
    const std::string validator = m_downloader->LastTransfer().validator;
    ASSERT_FALSE(validator.empty());
    // Cuts the finished target back to its first 300000 bytes, the same number as the offset
    // passed below.
    ASSERT_TRUE(WriteFile(QString::fromStdString(Target()), content.left(300000)));

    CHTTPDownloader::ResumeFrom from{300000, validator, 0};
    EXPECT_EQ(m_downloader->Download(nginx.Url("/pkg/core.zip"), Target(), from), 0) << m_log.Dump();
    // Needed beside the comparison of the content, which a second full download would pass as
    // well.
    EXPECT_TRUE(m_downloader->LastTransfer().bContinued);
    EXPECT_TRUE(TargetContent() == content) << "the continued file differs from the served one";
}
