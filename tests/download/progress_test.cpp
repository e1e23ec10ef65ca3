// Progress of the plain transfer: byte counts gathered on the downloading thread and handed to
// the callback at most every 50 ms and at the end of the file.
#include "download/downloadfixture.h"
#include "download/progressmeter.h"

#include "common/scriptedserver.h"

#include <QElapsedTimer>

#include <chrono>
#include <vector>

using namespace testsupport;

namespace {

// The meter is given plain functions for its clock and its callback, so the time and the reports
// they share are globals. Each test resets both before it creates a meter.
CProgressMeter::Clock::time_point g_fakeNow;
std::vector<std::pair<long long, int>> g_reports; // (fake ms, bytes)

CProgressMeter::Clock::time_point FakeNow()
{
    return g_fakeNow;
}

// The tests start the clock at its epoch, so this is also the time since the start of the case.
long long FakeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(g_fakeNow.time_since_epoch()).count();
}

int Record(int nBytes)
{
    g_reports.emplace_back(FakeMs(), nBytes);
    return 0;
}

// nAtMs counts from the start of the case, not from the block before.
struct Block
{
    int nAtMs;
    int nBytes;
};

// The blocks go in at their times, then Flush is called at nEndMs; reports is the full list
// expected, in order.
struct MeterCase
{
    const char* name;
    std::vector<Block> blocks;
    std::vector<std::pair<long long, int>> reports; // including the one at the end of the file
    int nEndMs;
};

void PrintTo(const MeterCase& row, std::ostream* out)
{
    *out << row.name;
}

class ProgressMeterTest : public ::testing::TestWithParam<MeterCase> {};

} // namespace

TEST_P(ProgressMeterTest, ReportsTheSumsAtMostEveryIntervalAndAtTheEnd)
{
    const MeterCase& row = GetParam();
    g_reports.clear();
    // Set before the meter is created, because the first interval runs from its construction.
    g_fakeNow = CProgressMeter::Clock::time_point();
    {
        // The scope ends the meter before the comparison, so a report made by its destructor would
        // be noticed too.
        CProgressMeter meter(&Record, &FakeNow);
        for (const Block& block : row.blocks) {
            // The clock moves first: Add reads it to decide whether the gathered bytes are due.
            g_fakeNow = CProgressMeter::Clock::time_point(std::chrono::milliseconds(block.nAtMs));
            meter.Add(block.nBytes);
        }
        g_fakeNow = CProgressMeter::Clock::time_point(std::chrono::milliseconds(row.nEndMs));
        meter.Flush();
    }
    EXPECT_EQ(g_reports, row.reports);
}

// In OneReportPerInterval the blocks up to 50 ms give 1+2+4=7, those up to 100 ms give 8+16+32=56,
// and the last 64 wait for the end. An empty block must not restart the interval: if the one at 60
// ms did, the 5 bytes at 70 ms would wait until 300. Two blocks of 1<<30 add up to 2^31, one more
// than an int holds, so such a count goes out at once instead of being gathered.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ProgressMeterTest,
    ::testing::Values(
        MeterCase{"NothingWrittenNothingReported", {}, {}, 10},
        MeterCase{"FastBlocksGoOutOnceAtTheEnd", {{1, 4096}, {2, 4096}, {3, 100}}, {{5, 8292}}, 5},
        MeterCase{"OneReportPerInterval",
                  {{10, 1}, {49, 2}, {50, 4}, {60, 8}, {99, 16}, {100, 32}, {130, 64}},
                  {{50, 7}, {100, 56}, {140, 64}},
                  140},
        MeterCase{"EmptyBlocksAreNoReports", {{60, 0}, {70, 5}, {200, 0}}, {{70, 5}}, 300},
        MeterCase{"NothingLeftForTheEnd", {{50, 9}}, {{50, 9}}, 80},
        MeterCase{"CountsNearTheIntLimitGoOutAtOnce", {{1, 1 << 30}, {2, 1 << 30}, {3, 5}},
                  {{1, 1 << 30}, {2, 1 << 30}, {3, 5}}, 3}),
    [](const ::testing::TestParamInfo<MeterCase>& row) { return std::string(row.param.name); });

TEST(ProgressMeter, TellsWhenGatheredBytesAreDue)
{
    g_reports.clear();
    g_fakeNow = CProgressMeter::Clock::time_point();
    CProgressMeter meter(&Record, &FakeNow);
    // -1 means that nothing is gathered, so there is nothing to wait for.
    EXPECT_EQ(meter.MsUntilDue(), -1);
    g_fakeNow += std::chrono::milliseconds(20);
    meter.Add(10);
    // Due 50 ms after the meter's creation, not after the Add: 20 have passed, 30 remain.
    EXPECT_EQ(meter.MsUntilDue(), 30);
    g_fakeNow += std::chrono::milliseconds(45);
    // At 65 ms the bytes are 15 ms late, and the answer stops at 0 so that it cannot be taken for
    // the -1. Asking reports nothing; only the Flush does, hence the single report at 65.
    EXPECT_EQ(meter.MsUntilDue(), 0);
    meter.Flush();
    EXPECT_EQ(meter.MsUntilDue(), -1);
    EXPECT_EQ(g_reports, (std::vector<std::pair<long long, int>>{{65, 10}}));
}

namespace {

// From here on the real clock is used. g_sinceStart has to be started right before the download,
// as the recorded times count from there.
std::vector<std::pair<long long, int>> g_timedReports; // (ms since the download began, bytes)
QElapsedTimer g_sinceStart;

int RecordTimed(int nBytes)
{
    g_timedReports.emplace_back(g_sinceStart.elapsed(), nBytes);
    return 0;
}

// Replaces the downloader with one that reports to RecordTimed. The base SetUp must run first: it
// prepares the log that the new downloader writes to and would otherwise put its own downloader
// back.
class PlainProgressTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        m_downloader = std::make_unique<CHTTPDownloader>(m_log.Log(), &RecordTimed);
        g_timedReports.clear();
    }
};

} // namespace

// Many reads, few reports: one per 50 ms and one at the end, summing to the file's size.
TEST_F(PlainProgressTest, ManyReadsGiveFewReportsWithTheWholeSum)
{
    QByteArray body(3 * 1024 * 1024, 'p');
    const QByteArray response = PlainResponse("200 OK", body);
    ScriptedServer server({{ReadRequest(), Send(response)}});
    g_sinceStart.start();
    EXPECT_EQ(Download(server.Url("/big.zip")), 0) << m_log.Dump();
    // Bounds the number of reports by the time taken: 120 ms allow 120/50+2=4. The 2 leaves room
    // for the report at the end and for rounding.
    const long long elapsedMs = g_sinceStart.elapsed();

    long long sum = 0;
    for (const auto& report : g_timedReports)
        sum += report.second;
    EXPECT_EQ(sum, body.size());
    EXPECT_EQ(TargetContent().size(), body.size());
    // 3 MiB arrive in at least 768 reads.
    EXPECT_LE(static_cast<long long>(g_timedReports.size()), elapsedMs / 50 + 2) << elapsedMs;
}

// A slow sender: what arrived is reported within the interval, not held until the next read.
TEST_F(PlainProgressTest, BytesBeforeASilenceAreReportedDuringIt)
{
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n";
    ScriptedServer server({{ReadRequest(), Send(header + QByteArray(100, 'a')), Pause(600), Send(QByteArray(200, 'b'))}});
    g_sinceStart.start();
    EXPECT_EQ(Download(server.Url("/slow.zip")), 0) << m_log.Dump();
    // The 100 bytes go out during the silence and the 200 at the end of the file. An assertion,
    // because the lines below index both reports.
    ASSERT_EQ(g_timedReports.size(), 2u);
    EXPECT_EQ(g_timedReports[0].second, 100);
    // 500 lies between the interval of 50 ms and the pause of 600: a client that reported only
    // after its next read would be past it.
    EXPECT_LT(g_timedReports[0].first, 500) << "the first bytes waited for the next read";
    EXPECT_EQ(g_timedReports[1].second, 200);
}
