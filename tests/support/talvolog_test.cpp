#include "support/talvolog.h"

#include "common/testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using testsupport::ReadFile;

namespace {

std::unique_ptr<Talvo_Log> OpenLog(const QString& dir, int maxKiB = 1000)
{
    auto log = std::make_unique<Talvo_Log>(1);
    log->SetMainDir(QFile::encodeName(dir).constData());
    log->Init("RUZuroRuzaza", maxKiB);
    return log;
}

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
    const QString dir = tmp.path() + "/DownUpdateLog";
    auto log = OpenLog(dir);
    log->Trace(3, "update version: [%s]", "1.0.0.1");
    log->Trace(1, "<error> code %d", -7);

    const QString file = QString::fromLocal8Bit(log->CurrentFilePath().c_str());
    EXPECT_TRUE(file.startsWith(dir + "/RUZuroRuzaza_")) << file.toStdString();
    const QList<QByteArray> lines = LinesOfAllFiles(dir);
    ASSERT_EQ(lines.size(), 2);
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
    const std::string padding(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesEach; ++i)
                log->Trace(4, "thread %d line %d %s end", t, i, padding.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::pair<int, int>> seen;
    const QRegularExpression whole(QStringLiteral("thread (\\d+) line (\\d+) x{300} end$"));
    for (const QByteArray& line : LinesOfAllFiles(tmp.path())) {
        const auto match = whole.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << "torn line: " << line.left(120).toStdString();
        seen.insert({match.captured(1).toInt(), match.captured(2).toInt()});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

TEST(TalvoLog, LongMessageIsWrittenInFull)
{
    QTemporaryDir tmp;
    auto log = OpenLog(tmp.path());
    const std::string path(100000, 'p');
    log->Trace(3, "CopyFile newName[%s]", path.c_str());
    const QList<QByteArray> lines = LinesOfAllFiles(tmp.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QByteArray("CopyFile newName[") + QByteArray::fromStdString(path) + "]"));
}

TEST(TalvoLog, FullFileContinuesInTheNextPart)
{
    QTemporaryDir tmp;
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
    testsupport::WriteFile(tmp.path() + "/blocker", "a file where the folder should be");
    auto log = OpenLog(tmp.path() + "/blocker/DownUpdateLog");
    log->Trace(1, "<error> %s", "still fine");
    log->Trace(3, "%s", "and again");
    EXPECT_EQ(ReadFile(tmp.path() + "/blocker"), "a file where the folder should be");
}
