/*
 * Drives Talvo_Log against real files: a test opens a log in a temporary folder, traces lines and
 * reads the folder back from disk, so it checks what arrived there and not what the logger
 * reports. The files are read while the logger still lives, so a line must be readable as soon as
 * Trace returns. Two parameterised suites cover the level threshold and the removal of the file or
 * folder under a running log. Threads are joined before any reading, and a changed time zone is
 * put back when its test round ends.
 */
#include "support/talvolog.h"

#include "common/testsupport.h"
#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using testsupport::ReadFile;

namespace {

// Sets the folder before Init, so the log has its place from the start. The name given to Init is
// the prefix the tests expect on disk, as in RUZuroRuzaza_ followed by the day and .log.
std::unique_ptr<Talvo_Log> OpenLog(const QString& dir, int maxKiB = 1000, int maxLevel = Talvo_Log::kAllLevels)
{
    auto log = std::make_unique<Talvo_Log>(1);
    log->SetMainDir(QFile::encodeName(dir).constData());
    log->Init("RUZuroRuzaza", maxKiB, maxLevel);
    return log;
}

// The levels of the lines written, in order.
QList<int> LevelsOf(const QList<QByteArray>& lines)
{
    // The level may be negative, hence the optional minus. A line without the tag counts as level
    // 0, because an empty capture converts to 0.
    static const QRegularExpression level(QStringLiteral(" \\[L(-?\\d+)\\] "));
    QList<int> levels;
    for (const QByteArray& line : lines)
        levels << level.match(QString::fromLatin1(line)).captured(1).toInt();
    return levels;
}

// The process's time zone for the life of the object.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone) : m_bHad(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        // The old value is already saved here, as the initialisers run before the body. Setting
        // the variable alone is not enough: tzset makes the C library read it again.
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_bHad)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for an empty one, and the two are restored differently.
    bool m_bHad;
    QByteArray m_old;
};

// Reads the files in name order and joins their lines. Empty pieces are dropped, which removes the
// one that split leaves after a final newline, so the size of the result is the number of lines
// with text.
QList<QByteArray> LinesOfAllFiles(const QString& dir)
{
    QList<QByteArray> lines;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        for (const QByteArray& line : ReadFile(dir + "/" + name).split('\n'))
            if (!line.isEmpty())
                lines << line;
    return lines;
}

} // namespace

TEST(TalvoLog, WritesStampedLinesIntoTheFolderItCreates)
{
    QTemporaryDir tmp;
    // Nothing has made this subfolder yet: the temporary folder is there, but DownUpdateLog has to
    // come from the logger.
    const QString dir = tmp.path() + "/DownUpdateLog";
    auto log = OpenLog(dir);
    log->Trace(3, "update version: [%s]", "1.0.0.1");
    log->Trace(1, "<error> code %d", -7);

    const QString file = QString::fromLocal8Bit(log->CurrentFilePath().c_str());
    EXPECT_TRUE(file.startsWith(dir + "/RUZuroRuzaza_")) << file.toStdString();
    const QList<QByteArray> lines = LinesOfAllFiles(dir);
    // An assertion, because lines[0] and lines[1] are read below.
    ASSERT_EQ(lines.size(), 2);
    // A stamp of 23 characters down to milliseconds, the level, the thread tag, then the text.
    // Capture 1 is the level and capture 2 the message.
    const QRegularExpression shape(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[L(\d)\] \[T\d+\] (.*)$)");
    const auto first = shape.match(QString::fromUtf8(lines[0]));
    const auto second = shape.match(QString::fromUtf8(lines[1]));
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(first.captured(1), "3");
    EXPECT_EQ(first.captured(2), "update version: [1.0.0.1]");
    EXPECT_EQ(second.captured(1), "1");
    EXPECT_EQ(second.captured(2), "<error> code -7");
}

TEST(TalvoLog, ConcurrentTracesKeepEveryLineWhole)
{
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path());
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 2000;
    // With 300 filler characters a line, the 16000 lines come to more than 4.8 million bytes, far
    // past the limit of 1000 KiB, so the threads also write across changes of file.
    const std::string padding(300, 'x');
    std::vector<std::thread> threads;
    // The thread number is captured by value, since t changes while the threads start. The rest is
    // captured by reference and outlives them through the joins below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesEach; ++i)
                log->Trace(4, "thread %d line %d %s end", t, i, padding.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();

    // Holds each pair of thread and line number once, so a lost line would leave fewer than 16000
    // entries.
    std::set<std::pair<int, int>> seen;
    // Not anchored at the start, where stamp and tags stand. Text of another thread inside the
    // message would break the run of exactly 300 x or the ending.
    const QRegularExpression whole(QStringLiteral("thread (\\d+) line (\\d+) x{300} end$"));
    for (const QByteArray& line : LinesOfAllFiles(tmp.path())) {
        const auto match = whole.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << "torn line: " << line.left(120).toStdString();
        seen.insert({match.captured(1).toInt(), match.captured(2).toInt()});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

// The unpacking and hashing workers log and end, run after run: a thread that ends after logging
// must end cleanly (on Windows a thread-local tag with a destructor crashed threads as they
// ended), and each line carries the tag of the thread that wrote it.
TEST(TalvoLog, ThreadsThatLogAndEndEachTagTheirOwnLines)
{
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path());
    // 50 waves of 32 threads make 1600 threads, and a wave has ended completely before the next
    // one starts.
    constexpr int kWaves = 50;
    constexpr int kThreadsAtOnce = 32;
    std::set<long> threadIds;
    std::mutex idsMutex;
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreadsAtOnce; ++t)
            threads.emplace_back([&] {
                const long id = platform::CurrentThreadId();
                log->Trace(4, "worker %ld", id);
                // Guards the set alone. Trace is called before the lock is taken, so the threads
                // really log at the same time.
                std::lock_guard<std::mutex> lock(idsMutex);
                threadIds.insert(id);
            });
        for (std::thread& thread : threads)
            thread.join();
    }

    int lines = 0;
    const QRegularExpression tagged(QStringLiteral(" \\[T(\\d+)\\] worker (\\d+)$"));
    for (const QByteArray& line : LinesOfAllFiles(tmp.path())) {
        const auto match = tagged.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2));
        ++lines;
    }
    EXPECT_EQ(lines, kWaves * kThreadsAtOnce);
    // The number of distinct ids is not compared with 1600, as a system may give the id of an
    // ended thread to a new one.
    EXPECT_FALSE(threadIds.empty());
}

TEST(TalvoLog, LongMessageIsWrittenInFull)
{
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path());
    // At 100000 characters the message outgrows a usual fixed buffer yet stays far below the file
    // limit. The closing bracket at the end of the line proves that nothing was cut off.
    const std::string path(100000, 'p');
    log->Trace(3, "CopyFile newName[%s]", path.c_str());
    const QList<QByteArray> lines = LinesOfAllFiles(tmp.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QByteArray("CopyFile newName[") + QByteArray::fromStdString(path) + "]"));
}

TEST(TalvoLog, FullFileContinuesInTheNextPart)
{
    QTemporaryDir tmp;
    // With a limit of 1 KiB, one line of a little over 600 bytes fits and a second passes 1024.
    // Whether a part ends before or after the line that crosses the limit, six lines need at least
    // three files.
    auto log = OpenLog(tmp.path(), 1);
    const std::string text(600, 'a');
    for (int i = 0; i < 6; ++i)
        log->Trace(3, "%d %s", i, text.c_str());
    const QStringList files = QDir(tmp.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 3) << files.join(",").toStdString();
    EXPECT_EQ(LinesOfAllFiles(tmp.path()).size(), 6);
}

TEST(TalvoLog, WithoutFolderLinesGoToStandardError)
{
    Talvo_Log log(1);
    // Capturing has to start before the line is traced. Neither SetMainDir nor Init has been
    // called on this log.
    testing::internal::CaptureStderr();
    log.Trace(1, "<error> needed space query %s", "failed");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[L1]"), std::string::npos) << err;
    EXPECT_NE(err.find("<error> needed space query failed\n"), std::string::npos) << err;
    EXPECT_TRUE(log.CurrentFilePath().empty());
}

TEST(TalvoLog, UnwritableFolderDoesNotFailTheCaller)
{
    QTemporaryDir tmp;
    // A plain file takes the place of the parent folder, so DownUpdateLog cannot be created below
    // it. Returning from both traces is the main check.
    testsupport::WriteFile(tmp.path() + "/blocker", "a file where the folder should be");
    auto log = OpenLog(tmp.path() + "/blocker/DownUpdateLog");
    log->Trace(1, "<error> %s", "still fine");
    log->Trace(3, "%s", "and again");
    EXPECT_EQ(ReadFile(tmp.path() + "/blocker"), "a file where the folder should be");
}

struct LevelCase
{
    const char* name;
    int nMaxLevel;
    QList<int> written; // of lines traced at levels 0, 1, 3, 4
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const LevelCase& row, std::ostream* out)
{
    *out << row.name;
}

class TalvoLogLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(TalvoLogLevel, WritesTheLinesUpToTheInitLevel)
{
    const LevelCase& row = GetParam();
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path(), 1000, row.nMaxLevel);
    for (const int level : {0, 1, 3, 4}) {
        // Wants has to give the same answer that the file shows afterwards. The threshold is
        // inclusive: with 3, level 3 is written and level 4 is not; with -1 even level 0 is
        // dropped.
        EXPECT_EQ(log->Wants(level), row.written.contains(level)) << level;
        log->Trace(level, "line of level %d", level);
    }
    EXPECT_EQ(LevelsOf(LinesOfAllFiles(tmp.path())), row.written);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, TalvoLogLevel,
                         ::testing::Values(LevelCase{"DefaultKeepsEveryLevel", Talvo_Log::kAllLevels, {0, 1, 3, 4}},
                                           LevelCase{"WithoutDebugLines", 3, {0, 1, 3}},
                                           LevelCase{"FailuresAndMilestonesOnly", 1, {0, 1}},
                                           LevelCase{"Nothing", -1, {}}),
                         [](const ::testing::TestParamInfo<LevelCase>& row) { return std::string(row.param.name); });

TEST(TalvoLog, LevelAboveTheThresholdIsNotFormatted)
{
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path(), 1000, 3);
    // Formatting this would read through a bad pointer.
    log->Trace(4, "%s", reinterpret_cast<const char*>(static_cast<quintptr>(1)));
    log->Trace(3, "after");
    ASSERT_EQ(LinesOfAllFiles(tmp.path()).size(), 1);
}

// The stamp is local time, also in zones whose date differs from the UTC date.
TEST(TalvoLog, StampIsTheLocalTimeOfTheZone)
{
    // Kiritimati is 14 hours ahead of UTC and Etc/GMT+12, despite its sign, 12 hours behind. The
    // first has another date from 10:00 UTC on, the second until 12:00 UTC, so at any hour one of
    // them differs. St John's adds an offset that is not a whole hour.
    for (const char* zone : {"UTC0", "Asia/Shanghai", "Pacific/Kiritimati", "Etc/GMT+12", "America/St_Johns"}) {
        // Declared first and so destroyed last: the zone stays in force until the log is gone.
        ScopedTimeZone scoped(zone);
        QTemporaryDir tmp;
        auto log = OpenLog(tmp.path());
        const QDateTime before = QDateTime::currentDateTime();
        log->Trace(3, "now");
        const QDateTime after = QDateTime::currentDateTime();
        const QList<QByteArray> lines = LinesOfAllFiles(tmp.path());
        ASSERT_EQ(lines.size(), 1) << zone;
        const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(lines[0].left(23)),
                                                      QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        ASSERT_TRUE(stamp.isValid()) << lines[0].toStdString();
        // The stamp and QDateTime read the clock separately and both keep whole milliseconds,
        // hence one millisecond of slack on either side.
        EXPECT_GE(stamp, before.addMSecs(-1)) << zone << " " << lines[0].toStdString();
        EXPECT_LE(stamp, after.addMSecs(1)) << zone << " " << lines[0].toStdString();
        const QString day = before.date().toString(QStringLiteral("yyyyMMdd"));
        EXPECT_TRUE(QFile::exists(tmp.path() + "/RUZuroRuzaza_" + day + ".log")) << zone;
    }
}

struct RemovalCase
{
    const char* name;
    bool bRemoveFolder; // else only the file
    int nLevel;
};

void PrintTo(const RemovalCase& row, std::ostream* out)
{
    *out << row.name;
}

class TalvoLogRemoval : public ::testing::TestWithParam<RemovalCase> {};

// A conversion's first update removes the old log folder while the log runs.
TEST_P(TalvoLogRemoval, NextLinesGoToTheDaysFileMadeAgain)
{
    const RemovalCase& row = GetParam();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/DownUpdateLog";
    auto log = OpenLog(dir);
    log->Trace(3, "before the removal");
    const QString file = QString::fromLocal8Bit(log->CurrentFilePath().c_str());
    ASSERT_TRUE(QFile::exists(file));
    if (!(row.bRemoveFolder ? QDir(dir).removeRecursively() : QFile::remove(file)))
        GTEST_SKIP() << "this platform keeps an open file from being removed";

    // Debug lines look for their file at most every 100 ms; keep writing until one is found.
    int nWritten = 0;
    // A line is written before the file is looked for, so the last number traced is nWritten - 1,
    // and that line must be the one at the end of the new file.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            log->Trace(row.nLevel, "after the removal %d", nWritten++);
            return QFile::exists(file);
        },
        5000));
    const QList<QByteArray> lines = LinesOfAllFiles(dir);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("after the removal " + QByteArray::number(nWritten - 1)))
        << lines.last().toStdString();
    // The log returns to the same path and does not move on to a next part.
    EXPECT_EQ(QString::fromLocal8Bit(log->CurrentFilePath().c_str()), file);
    if (row.nLevel < 4) {
        EXPECT_EQ(nWritten, 1) << "a line below the debug level looks for its file every time";
    }
}

INSTANTIATE_TEST_SUITE_P(Removed, TalvoLogRemoval,
                         ::testing::Values(RemovalCase{"FolderThenFailureLine", true, 1},
                                           RemovalCase{"FileThenProgressLine", false, 3},
                                           RemovalCase{"FolderThenDebugLines", true, 4}),
                         [](const ::testing::TestParamInfo<RemovalCase>& row) { return std::string(row.param.name); });
