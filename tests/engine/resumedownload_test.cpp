// A package cut off in the middle is continued by the next run from where it stopped, and its
// checksums still decide.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "download/httpdownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace testsupport;

namespace {

const int kSize = 20000;
// The first answer stops here, which leaves 2000 bytes for the next one.
const int kCut = 18000;

// The same bytes in every run, and not repeating every 256: byte 0 is 0, but byte 256 is (9472 +
// 1) % 256 = 1. A rest joined on at a wrong offset therefore changes the content.
QByteArray Content()
{
    QByteArray bytes(kSize, '\0');
    for (int i = 0; i < kSize; ++i)
        bytes[i] = static_cast<char>((i * 37 + i / 251) % 256);
    return bytes;
}

// total is what the header promises and body is what is really sent. A body shorter than total,
// such as 18000 of 20000 bytes, plays a transfer cut off in the middle.
QByteArray Whole(const QByteArray& etag, const QByteArray& body, int total)
{
    return "HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n" +
           body;
}

// The answer to a range request, complete to the end: from 18000 of 20000 bytes gives "bytes
// 18000-19999/20000" and a length of 2000. The ETag is fixed to the one of the first answers,
// meaning the file has not changed.
QByteArray Rest(const QByteArray& content, int from)
{
    return "HTTP/1.1 206 Partial Content\r\nETag: \"e1\"\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
           QByteArray::number(content.size() - 1) + "/" + QByteArray::number(content.size()) +
           "\r\nContent-Length: " + QByteArray::number(content.size() - from) + "\r\n\r\n" + content.mid(from);
}

// One run of the engine's download step in an installed 1.2.0.5, against the server.
class EngineRun
{
public:
    // The constructor can run twice on one root: it writes the same installed files again and
    // leaves the partial folder alone. InitUpdate() has to come before the settings on
    // m_pDownloader, and its result is kept for Started().
    EngineRun(const QString& root, const std::string& server, const QByteArray& content, LogCapture& log)
    {
        const QString client = root + "/Mirabo/1.2.0.5";
        WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
        WriteFile(client + "/productNew.ini", "[files]\nversion=1.2.0.5\ncount=0\n");
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(client + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(client);
        m_bStarted = m_engine.InitUpdate("7", server, 0, log.Log()) == 0;
        CHTTPDownloader::Timings timings;
        timings.nWaitMs = 2000;
        timings.nConnectPauseMs = 10;
        m_engine.m_pDownloader->SetTimings(timings);
        // No pauses means a single try, as a run makes one try more than it has pauses.
        m_engine.SetDownloadRetryPauses({});
        // The same object stands in both lists, so a change made through m_updateFiles is seen in
        // m_serverEntries as well.
        auto* entry = new FileEntry;
        entry->name = "core.zip";
        entry->url = "/release/2.0/core.zip";
        entry->size = content.size();
        entry->md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
        m_engine.m_serverEntries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
    }

    bool Started() const { return m_bStarted; }
    int Download() { return m_engine.DownloadFiles(); }
    // The partial file lies below the updater's own folder, which both runs share, while the
    // finished package goes to the folder of the single run.
    QString Partial() const { return m_engine.m_strAppDir + "/DownloadPartial/core.zip"; }
    QString Fetched() const { return m_engine.m_strRunDir + "/core.zip"; }
    CTalvoUpdateImp& Engine() { return m_engine; }

private:
    CTalvoUpdateImp m_engine;
    bool m_bStarted = false;
};

// The temporary folder and the log outlive the single EngineRun objects. So a second run finds the
// first one's partial file, and log checks cover both runs.
class ResumeDownloadTest : public ::testing::Test
{
protected:
    QTemporaryDir m_tmp;
    LogCapture m_log;
    const QByteArray m_content = Content();
};

} // namespace

TEST_F(ResumeDownloadTest, NextRunContinuesThePartialFileWithRangeAndIfRange)
{
    // Each inner list is the script of one connection, in the order they are accepted.
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(kCut), kSize))},
                           {ReadRequest(), Send(Rest(m_content, kCut))}});
    {
        // The block destroys the first engine before the next one is made, so the second run can
        // know about the partial file only from disk.
        EngineRun first(m_tmp.path(), server.Url(""), m_content, m_log);
        ASSERT_TRUE(first.Started());
        EXPECT_EQ(first.Download(), -1);
        EXPECT_EQ(QFileInfo(first.Partial()).size(), kCut) << m_log.Dump();
        EXPECT_FALSE(QFileInfo::exists(first.Fetched()));
    }
    EngineRun next(m_tmp.path(), server.Url(""), m_content, m_log);
    ASSERT_TRUE(next.Started());
    EXPECT_EQ(next.Download(), 0) << m_log.Dump();
    EXPECT_TRUE(ReadFile(next.Fetched()) == m_content);
    EXPECT_FALSE(QFileInfo::exists(next.Partial()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(next.Partial()).path())) << "the emptied folder stays";
    // The requests are looked at only once the server has played its scripts, so that the second
    // one is there for at(1).
    ASSERT_TRUE(server.WaitDone(5000));
    const QByteArray second = server.Received().at(1);
    // The range begins at the size of the partial file, and the ETag goes back with its quotes.
    EXPECT_TRUE(second.contains("\r\nRange: bytes=18000-\r\nIf-Range: \"e1\"\r\n")) << second.toStdString();
    EXPECT_TRUE(m_log.Has(3, "DownloadFiles [core.zip] continues its partial file from 18000 bytes")) << m_log.Dump();
}

// The checksum covers the bytes of both runs: a partial file from another version of the
// package does not pass, and nothing of it is kept.
TEST_F(ResumeDownloadTest, ContinuedFileThatFailsItsChecksumIsRemoved)
{
    QByteArray other = m_content;
    // XOR with a value other than zero is sure to change the byte. Byte 100 lies in the first
    // run's part, so the joined file has the right size of 20000 but the wrong MD5.
    other[100] = static_cast<char>(other[100] ^ 0x5a);
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", other.left(kCut), kSize))},
                           {ReadRequest(), Send(Rest(m_content, kCut))}});
    {
        EngineRun first(m_tmp.path(), server.Url(""), m_content, m_log);
        EXPECT_EQ(first.Download(), -1);
    }
    EngineRun next(m_tmp.path(), server.Url(""), m_content, m_log);
    EXPECT_EQ(next.Download(), -1);
    EXPECT_FALSE(QFileInfo::exists(next.Fetched()));
    EXPECT_FALSE(QFileInfo::exists(next.Partial()));
    // The log holds both runs: the first one ended short of its size and reported no mismatch, so
    // the one line comes from the second.
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles MD5 mismatch for "), 1) << m_log.Dump();
}

// The server's file changed since the first run: it answers the If-Range with the whole file.
TEST_F(ResumeDownloadTest, WholeFileAnswerStartsThePartialFileOver)
{
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(kCut), kSize))},
                           {ReadRequest(), Send(Whole("\"e2\"", m_content, kSize))}});
    {
        EngineRun first(m_tmp.path(), server.Url(""), m_content, m_log);
        EXPECT_EQ(first.Download(), -1);
    }
    EngineRun next(m_tmp.path(), server.Url(""), m_content, m_log);
    EXPECT_EQ(next.Download(), 0) << m_log.Dump();
    // Appending the whole answer to the 18000 bytes already there would give 38000 bytes, so equal
    // content shows that the file was begun again.
    EXPECT_TRUE(ReadFile(next.Fetched()) == m_content);
}

// Another release lists the package with another url: the old partial file goes unasked.
TEST_F(ResumeDownloadTest, PartialFileOfAnotherReleaseIsDropped)
{
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(kCut), kSize))},
                           {ReadRequest(), Send(Whole("\"e3\"", m_content, kSize))}});
    {
        EngineRun first(m_tmp.path(), server.Url(""), m_content, m_log);
        EXPECT_EQ(first.Download(), -1);
    }
    EngineRun next(m_tmp.path(), server.Url(""), m_content, m_log);
    // Changed after the constructor and before Download(). The file name stays core.zip, so only
    // the url tells the two releases apart.
    next.Engine().m_updateFiles.front()->url = "/release/2.1/core.zip";
    EXPECT_EQ(next.Download(), 0) << m_log.Dump();
    ASSERT_TRUE(server.WaitDone(5000));
    // "If-Range:" contains this text too, so the one check rules out both headers.
    EXPECT_FALSE(server.Received().at(1).contains("Range:")) << server.Received().at(1).toStdString();
    EXPECT_TRUE(ReadFile(next.Fetched()) == m_content);
}

// An error page answers the range request: it is no part of the package, so the next run
// starts afresh.
TEST_F(ResumeDownloadTest, ErrorAnswerToTheRangeRequestDropsThePartialFile)
{
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(kCut), kSize))},
                           {ReadRequest(), Send("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops")}});
    {
        EngineRun first(m_tmp.path(), server.Url(""), m_content, m_log);
        EXPECT_EQ(first.Download(), -1);
    }
    EngineRun next(m_tmp.path(), server.Url(""), m_content, m_log);
    EXPECT_EQ(next.Download(), -1);
    // The 18000 good bytes go as well, not just the four of the error page.
    EXPECT_FALSE(QFileInfo::exists(next.Partial()));
}

namespace {

// Like Rest(), but the body breaks off before upTo while the headers still promise everything to
// the end. From 6000 up to 12000 announces 14000 bytes and sends 6000.
QByteArray RestFrom(const QByteArray& content, int from, int upTo)
{
    return "HTTP/1.1 206 Partial Content\r\nETag: \"e1\"\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
           QByteArray::number(content.size() - 1) + "/" + QByteArray::number(content.size()) +
           "\r\nContent-Length: " + QByteArray::number(content.size() - from) + "\r\n\r\n" +
           content.mid(from, upTo - from);
}

// The leading line break ties the match to the start of a header line, and the two headers must
// follow each other directly.
QByteArray RangeLine(int from)
{
    return "\r\nRange: bytes=" + QByteArray::number(from) + "-\r\nIf-Range: \"e1\"\r\n";
}

} // namespace

// A reset, a close before the end and a stall, each retried within the run and each try
// continuing from the bytes the one before left.
TEST_F(ResumeDownloadTest, FaultsInTheBodyAreRetriedEachTryContinuing)
{
    // The tries end at 6000 by a reset, at 12000 by a close and at 15000 by silence, and the
    // fourth brings the last 5000 bytes. The pause before the reset gives the client time to read,
    // because a reset can discard data that has arrived but is still unread.
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(6000), kSize)), Pause(100), Reset()},
                           {ReadRequest(), Send(RestFrom(m_content, 6000, 12000))},
                           {ReadRequest(), Send(RestFrom(m_content, 12000, 15000)), HoldOpen(10000)},
                           {ReadRequest(), Send(Rest(m_content, 15000))}});
    EngineRun run(m_tmp.path(), server.Url(""), m_content, m_log);
    // Four pauses allow five tries, of which this run needs four.
    run.Engine().SetDownloadRetryPauses({10, 20, 40, 80});
    CHTTPDownloader::Timings timings;
    // Far shorter than the 10000 ms the server holds the third connection open, so it is the
    // client that gives up. The fresh Timings object also replaces the connect pause set by the
    // constructor.
    timings.nWaitMs = 300;
    run.Engine().m_pDownloader->SetTimings(timings);

    EXPECT_EQ(run.Download(), 0) << m_log.Dump();
    EXPECT_TRUE(ReadFile(run.Fetched()) == m_content);
    ASSERT_TRUE(server.WaitDone(5000));
    const std::vector<QByteArray> requests = server.Received();
    // An assertion that stops the test, since the lines below index the four requests.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[0].contains("Range:"));
    EXPECT_TRUE(requests[1].contains(RangeLine(6000))) << requests[1].toStdString();
    EXPECT_TRUE(requests[2].contains(RangeLine(12000))) << requests[2].toStdString();
    EXPECT_TRUE(requests[3].contains(RangeLine(15000))) << requests[3].toStdString();
    // Where the reset does not reach the client as such, the log reports it as a plain close.
    const QByteArray reset = kResetIsSeen ? "connection reset" : "closed";
    // The loop needs list elements of one type, hence the explicit QByteArray around the plain
    // literals. The wait of 300 ms is logged in whole seconds, which gives "0 s".
    for (const QByteArray& line : {"<error>DownloadFiles [core.zip] failed in try 1 of 5: " + reset + " after 6000 of "
                                   "20000 bytes; next try in 10 ms",
                                   QByteArray("<error>DownloadFiles [core.zip] failed in try 2 of 5: closed after 12000 of "
                                              "20000 bytes; next try in 20 ms"),
                                   QByteArray("<error>DownloadFiles [core.zip] failed in try 3 of 5: no data for 0 s after "
                                              "15000 of 20000 bytes; next try in 40 ms")})
        EXPECT_TRUE(m_log.Has(1, line)) << line.toStdString() << "\n" << m_log.Dump();
}

TEST_F(ResumeDownloadTest, RunFailsOnlyWhenItsTriesAreSpent)
{
    std::vector<ServerScript> scripts{{ReadRequest(), Send(Whole("\"e1\"", m_content.left(1000), kSize))}};
    // Four more answers, each bringing 1000 bytes before it breaks off: 1000 to 2000, and so on up
    // to 5000. With the first script that makes five, one for each try.
    for (int cut = 2000; cut <= 5000; cut += 1000)
        scripts.push_back({ReadRequest(), Send(RestFrom(m_content, cut - 1000, cut))});
    ScriptedServer server(scripts);
    EngineRun run(m_tmp.path(), server.Url(""), m_content, m_log);
    run.Engine().SetDownloadRetryPauses({10, 10, 10, 10});

    EXPECT_EQ(run.Download(), -1);
    ASSERT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Accepted(), 5);
    EXPECT_TRUE(m_log.Has(1, "<error>DownloadFiles [core.zip] failed in try 5 of 5: closed after 5000 of 20000 "
                             "bytes; no more tries"))
        << m_log.Dump();
    EXPECT_EQ(QFileInfo(run.Partial()).size(), 5000) << "the next run continues from here";
}

// A failure a later try would meet again is not retried.
TEST_F(ResumeDownloadTest, RefusedAnswerIsNotRetried)
{
    // The second script would deliver the whole package, so a retry would show as a successful run
    // and a second connection.
    ScriptedServer server({{ReadRequest(), Send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")},
                           {ReadRequest(), Send(Whole("\"e1\"", m_content, kSize))}});
    EngineRun run(m_tmp.path(), server.Url(""), m_content, m_log);
    run.Engine().SetDownloadRetryPauses({10, 10, 10, 10});

    EXPECT_EQ(run.Download(), -1);
    EXPECT_EQ(server.Accepted(), 1);
}

// The record of the partial file is written when the answer opens it, not when the try ends: a
// run ended in the middle of the body (the user quits, the power goes) leaves a file the next
// run continues.
TEST_F(ResumeDownloadTest, PartialFileIsRecordedWhileItsBodyArrives)
{
    ScriptedServer server({{ReadRequest(), Send(Whole("\"e1\"", m_content.left(kCut), kSize)), HoldOpen(10000)}});
    EngineRun run(m_tmp.path(), server.Url(""), m_content, m_log);
    CHTTPDownloader::Timings timings;
    timings.nWaitMs = 3000;
    run.Engine().m_pDownloader->SetTimings(timings);
    const QString record = QFileInfo(run.Partial()).path() + "/partials.ini";

    std::thread download([&] { run.Download(); });
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(record).contains("validator=\"\"e1\"\""); }, 2500))
        << ReadFile(record).toStdString();
    download.join();
}
