// The deadlines of a download: a connect that gets no answer, and a body that trickles.
#include "download/downloadfixture.h"
#include "download/speedwatch.h"

#include "common/loopback.h"
#include "common/scriptedserver.h"
#include "platform/socketconnect.h"

#include <QElapsedTimer>

#include <chrono>
#include <vector>

using namespace testsupport;

namespace {

// A listener on 127.0.0.1 whose backlog is full and that never accepts: further connects get
// no answer, as on a route that drops everything.
class SilentPort
{
public:
    SilentPort()
    {
        m_listener = loopback::BoundSocket(&m_nPort);
        if (m_listener == loopback::kNoSocket || !loopback::Listen(m_listener, 0))
            return;
        for (int i = 0; i < 16 && !m_bSilent; ++i) {
            const platform::SocketHandle filler = platform::CreateTcpSocket();
            int error = 0;
            const platform::ConnectOutcome outcome = platform::ConnectWithin(
                filler, "127.0.0.1", static_cast<std::uint16_t>(m_nPort), 300, &error);
            m_fillers.push_back(filler);
            m_bSilent = outcome == platform::ConnectOutcome::TimedOut;
        }
    }
    ~SilentPort()
    {
        for (const platform::SocketHandle filler : m_fillers)
            platform::CloseSocket(filler);
        loopback::Close(m_listener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    bool Silent() const { return m_bSilent; }
    int Port() const { return m_nPort; }

private:
    loopback::Socket m_listener = loopback::kNoSocket;
    int m_nPort = 0;
    bool m_bSilent = false;
    std::vector<platform::SocketHandle> m_fillers;
};

class DeadlineTest : public DownloadFixture
{
protected:
    void SetLimits(int connectTimeoutMs, int lowSpeedBytesPerSecond, int lowSpeedWindowMs)
    {
        CHTTPDownloader::Timings timings;
        timings.nWaitMs = 5000;
        timings.nConnectPauseMs = 20;
        timings.nConnectTimeoutMs = connectTimeoutMs;
        timings.nLowSpeedBytesPerSecond = lowSpeedBytesPerSecond;
        timings.nLowSpeedWindowMs = lowSpeedWindowMs;
        m_downloader->SetTimings(timings);
    }
};

} // namespace

TEST_F(DeadlineTest, ConnectWithoutAnswerGivesUpAfterThreeTriesOfItsDeadline)
{
    SilentPort silent;
    ASSERT_TRUE(silent.Silent()) << "the backlog did not fill";
    SetLimits(300, 1024, 60000);
    QElapsedTimer timer;
    timer.start();

    EXPECT_EQ(Download("http://127.0.0.1:" + std::to_string(silent.Port()) + "/a.zip"), 4);
    EXPECT_GE(timer.elapsed(), 3 * 300);
    EXPECT_LT(timer.elapsed(), 10000);
    const std::string port = std::to_string(silent.Port());
    EXPECT_EQ(m_log.Count({1, "<error>Connect server[-127.0.0.1][" + port + "] fail!"}), 3) << m_log.Dump();
    EXPECT_EQ(m_log.CountStartingWith("<error> Connect to 127.0.0.1:" + port + " no answer"), 3) << m_log.Dump();
    EXPECT_EQ(TargetContent(), kPreviousContent);
}

struct TrickleCase
{
    const char* name;
    bool bChunked;
    int nBytes;   // a piece
    int nPauseMs; // before each piece
    int nPieces;
    int nWindowMs; // of the low-speed limit
    int nResult;
};

class TrickleTest : public DeadlineTest, public ::testing::WithParamInterface<TrickleCase> {};

void PrintTo(const TrickleCase& row, std::ostream* out)
{
    *out << row.name;
}

// Limit 1,000 bytes a second over the row's window.
TEST_P(TrickleTest, BodyUnderTheLowSpeedLimitForAWholeWindowEnds)
{
    const TrickleCase& row = GetParam();
    SetLimits(10000, 1000, row.nWindowMs);
    const int total = row.nBytes * row.nPieces;
    // Chunked: each piece is a chunk of its own; the last chunk follows the last piece.
    QByteArray header = row.bChunked ? ChunkedHeader()
                                     : "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n";
    ServerScript script{ReadRequest(), Send(header)};
    QByteArray expected;
    for (int i = 0; i < row.nPieces; ++i) {
        const QByteArray piece(row.nBytes, static_cast<char>('a' + i % 26));
        expected += piece;
        script.push_back(Pause(row.nPauseMs));
        script.push_back(Send(row.bChunked ? Chunk(piece) : piece));
    }
    if (row.bChunked)
        script.push_back(Send(kLastChunk));
    script.push_back(HoldOpen(5000));
    ScriptedServer server({script});

    EXPECT_EQ(Download(server.Url("/a.zip")), row.nResult) << m_log.Dump();
    const int tooSlow = m_log.CountStartingWith("<error> The transfer is too slow: ");
    if (row.nResult == 0) {
        EXPECT_EQ(TargetContent(), expected);
        EXPECT_EQ(tooSlow, 0) << m_log.Dump();
    } else {
        EXPECT_LT(TargetContent().size(), expected.size());
        EXPECT_EQ(tooSlow, 1) << m_log.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, TrickleTest,
    ::testing::Values(
        // 20 bytes every 50 ms: 160 bytes a 400 ms window, where 400 are needed.
        TrickleCase{"PlainTrickle", false, 20, 50, 40, 400, 4},
        TrickleCase{"ChunkedTrickle", true, 20, 50, 40, 400, 8},
        // 300 bytes every 50 ms: 6,000 bytes a 1 s window, where 1,000 are needed; only a stall
        // of the sender of most of a second (a busy machine) would look too slow.
        TrickleCase{"PlainAboveTheLimit", false, 300, 50, 60, 1000, 0},
        TrickleCase{"ChunkedAboveTheLimit", true, 300, 50, 60, 1000, 0}),
    [](const ::testing::TestParamInfo<TrickleCase>& row) { return std::string(row.param.name); });

namespace {

CSpeedWatch::Clock::time_point g_now;

CSpeedWatch::Clock::time_point FakeNow()
{
    return g_now;
}

void AtMs(int ms)
{
    g_now = CSpeedWatch::Clock::time_point(std::chrono::milliseconds(ms));
}

} // namespace

// 1,024 bytes a second over a 60 s window: 61,440 bytes a window.
TEST(SpeedWatch, TooSlowOnlyAfterAWholeWindowWithoutItsBytes)
{
    AtMs(0);
    CSpeedWatch watch(1024, 60000, &FakeNow);
    EXPECT_EQ(watch.MsUntilDue(), 60000);
    AtMs(59999);
    watch.Add(61439);
    EXPECT_FALSE(watch.TooSlow());
    AtMs(60000);
    EXPECT_TRUE(watch.TooSlow()) << "a byte short of the window's share";

    AtMs(0);
    CSpeedWatch fast(1024, 60000, &FakeNow);
    AtMs(10000);
    fast.Add(61440); // the share: the window starts again here
    AtMs(69999);
    EXPECT_FALSE(fast.TooSlow());
    EXPECT_EQ(fast.MsUntilDue(), 1);
    AtMs(70000);
    EXPECT_TRUE(fast.TooSlow()) << "a whole window of nothing after the fast start";
}

TEST(SpeedWatch, NoLimitWatchesNothing)
{
    AtMs(0);
    CSpeedWatch watch(0, 60000, &FakeNow);
    AtMs(1000000);
    EXPECT_FALSE(watch.TooSlow());
    EXPECT_EQ(watch.MsUntilDue(), -1);
}
