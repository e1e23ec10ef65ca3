// The command-line tool around one download.
#include "download/downloadfixture.h"

#include "common/scriptedserver.h"
#include "common/testsupport.h"

#include <QDir>
#include <QProcess>

using namespace testsupport;

namespace {

// What one run of the tool left behind. The defaults stand for a run that did not finish: exit
// code -1, which no test here expects, and two empty streams, so a tool that hangs or cannot start
// fails its test.
struct ToolRun
{
    int nExitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks for up to 30 seconds while QProcess buffers both streams, so the tool cannot stall on a
// full pipe before they are read.
ToolRun RunHttpget(const QStringList& arguments)
{
    QProcess process;
    process.start(TALVO_HTTPGET_PATH, arguments);
    ToolRun run;
    // Also false when the process could not be started; after a timeout the QProcess destructor
    // kills the tool.
    if (!process.waitForFinished(30000))
        return run;
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    run.nExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

TEST(Httpget, PrintsAndReturnsTheResultLoggingIntoTheGivenFolder)
{
    QTemporaryDir tmp;
    const QByteArray response = PlainResponse("200 OK", "hello world");
    ScriptedServer server({{ReadRequest(), Send(response)}});
    // The folder does not exist yet: the run has to create it before it can log there.
    const QString logDir = tmp.filePath("log");

    const ToolRun run = RunHttpget({"--log", logDir, QString::fromStdString(server.Url("/a.txt")), tmp.filePath("a.txt")});
    EXPECT_EQ(run.nExitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "result 0, progress 11 bytes\n");
    EXPECT_EQ(ReadFile(tmp.filePath("a.txt")), "hello world");
    EXPECT_FALSE(QDir(logDir).entryList(QDir::Files).isEmpty());
    // With a log folder given, standard error stays empty; the next test gives none and finds the
    // log there.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(Httpget, FailureIsTheExitCodeWithTheLogOnStandardError)
{
    QTemporaryDir tmp;
    const QByteArray response = PlainResponse("404 Not Found", "<html>missing</html>");
    ScriptedServer server({{ReadRequest(), Send(response)}});

    const ToolRun run = RunHttpget({QString::fromStdString(server.Url("/a.txt")), tmp.filePath("a.txt")});
    // The exit code is the download's own result, the same 4 that the result line starts with.
    EXPECT_EQ(run.nExitCode, 4);
    EXPECT_TRUE(run.out.startsWith("result 4,")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("<error> HTTP Response error.")) << run.err.toStdString();
}

// A reset in the middle of the body: the reason goes to the log, nothing but the result line
// to standard output.
TEST(Httpget, ResetMidBodyPrintsOnlyTheResult)
{
    QTemporaryDir tmp;
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    // The pause lets the client read the 3000 bytes first, since a reset can discard data still
    // waiting in its receive buffer.
    ScriptedServer server({{ReadRequest(), Send(header + QByteArray(3000, 'x')), Pause(200), Reset()}});

    const ToolRun run = RunHttpget({QString::fromStdString(server.Url("/a.zip")), tmp.filePath("a.zip")});
    EXPECT_EQ(run.nExitCode, 4);
    EXPECT_EQ(run.out.trimmed(), QByteArray("result 4, progress 3000 bytes"));
    // Depending on kResetIsSeen the break shows up as a reset or as a mere close; both wordings
    // carry the same two counts.
    const QByteArray reason = kResetIsSeen ? "connection reset after 3000 of 10000 bytes" : "closed after 3000 of 10000 bytes";
    EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
}

// Two per-chunk lines for each of the many small chunks: written only when asked for.
TEST(Httpget, PerChunkLinesOnlyWithTheHigherLevel)
{
    // 20 chunks of 100 bytes, 'a' to 't', make the 2000 bytes checked below.
    QByteArray body;
    for (int i = 0; i < 20; ++i)
        body += Chunk(QByteArray(100, static_cast<char>('a' + i)));
    for (const bool bDetail : {false, true}) {
        QTemporaryDir tmp;
        ScriptedServer server({{ReadRequest(), Send(ChunkedHeader()), Pause(100), Send(body + kLastChunk)}});
        QStringList arguments{QString::fromStdString(server.Url("/a.bin")), tmp.filePath("a.bin")};
        if (bDetail)
            arguments = QStringList{"--level", "5"} + arguments;

        const ToolRun run = RunHttpget(arguments);
        EXPECT_EQ(run.nExitCode, 0) << run.err.toStdString();
        EXPECT_EQ(ReadFile(tmp.filePath("a.bin")).size(), 2000);
        // Compared with bDetail, so the line must be missing in the first pass and present in the
        // second, while the closing line with the total is in both.
        EXPECT_EQ(run.err.contains("<debug> already write len"), bDetail) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("<debug> Finish to download. 2000")) << run.err.toStdString();
    }
}

TEST(Httpget, LevelOutsideTheLogsLevelsIsAWrongCommandLine)
{
    // One above the 5 accepted in the test before, one below zero, no number, and nothing at all.
    // 64 is none of the results a download gives in these tests, so it cannot be mistaken for a
    // failed transfer.
    for (const char* level : {"6", "-1", "x", ""}) {
        const ToolRun run = RunHttpget({"--level", level, "http://127.0.0.1:1/a", "a"});
        EXPECT_EQ(run.nExitCode, 64) << level;
    }
}
