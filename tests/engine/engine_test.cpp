/*
 * Covers the engine's life cycle: naming the run folder, starting in install or update mode,
 * taking over a log, reporting progress to a window and being destroyed. The directory setters
 * come before InitInstall or InitUpdate, which derive the run folder from them. Update mode
 * receives its log in the init call, while install mode gets it later through SetLog, and the
 * downloader appears only then. Two tests use a worker thread, since logging and progress reports
 * may come from outside the GUI thread.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "platform/widgetmessages.h"
#include "platform/windowmessage.h"
#include "support/talvolog.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::WriteFile;

TEST(Engine, RunFolderNameHasNoLeadingZeroInTheTime)
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(9, 5, 7));
    // The date keeps its zeros, but the time is written as one number: 09:05:07 gives 90507 after
    // 20240305. Names therefore differ in length and do not sort by time as text: 10:00:00 on the
    // same day gives 20240305100000, which sorts before this one.
    EXPECT_EQ(CTalvoUpdateImp::RunFolderName(moment), "2024030590507");
    EXPECT_EQ(CTalvoUpdateImp::RunFolderName(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58))), "20251231235958");
    // Midnight hours and minutes vanish altogether: 00:00:09 leaves just the digit 9 after
    // 20250101.
    EXPECT_EQ(CTalvoUpdateImp::RunFolderName(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 9))), "202501019");
}

TEST(Engine, InstallModeHasNoLogNorDownloaderUntilSetLog)
{
    QTemporaryDir tmp;
    CTalvoUpdateImp engine;
    engine.SetAppDir(tmp.path() + "/Mirabo/RUZuroRuzazaDir");
    engine.SetClientDir(tmp.path() + "/Mirabo");
    // The last argument is the handle of the window that receives progress messages; 0 means there
    // is none here.
    EXPECT_EQ(engine.InitInstall("7", "http://127.0.0.1:8080", 0), 0);
    EXPECT_EQ(engine.m_pLog, nullptr);
    EXPECT_EQ(engine.m_pDownloader, nullptr);
    EXPECT_NE(engine.m_pZipper, nullptr);
    EXPECT_EQ(engine.m_strWorkDir, engine.m_strAppDir);
    EXPECT_TRUE(engine.m_strRunDir.startsWith(engine.m_strAppDir + "/"));
    EXPECT_FALSE(QFile::exists(engine.m_strRunDir)) << "install mode creates no run folder at start";
    EXPECT_TRUE(engine.m_keepNames.empty());
    EXPECT_EQ(engine.m_strBrokerId, "7");
    EXPECT_EQ(engine.m_strServerAddr, "http://127.0.0.1:8080");

    LogCapture log;
    engine.SetLog(log.Log());
    EXPECT_EQ(engine.m_pLog, log.Log());
    EXPECT_NE(engine.m_pDownloader, nullptr);
}

// In install mode the log arrives from the install page while the space query may still be
// logging through the engine on its worker: the handover is no data race (ThreadSanitizer build),
// and the worker's lines after it reach the log.
TEST(Engine, TheLogHandedOverWhileAWorkerLogsReachesTheLog)
{
    QTemporaryDir tmp;
    CTalvoUpdateImp engine;
    LogCapture log;
    const QString missing = tmp.path() + "/missing.ini";
    std::atomic<bool> handedOver{false};
    std::thread worker([&] {
        // Runs without a log at first, so the copy has to cope with a null log pointer until the
        // handover.
        while (!handedOver.load())
            engine.CopyFileDirectly(missing, tmp.path() + "/copy.ini");
        // Uses a target name of its own, so that this one line can be told apart from those of the
        // loop. It starts after SetLog has returned, so it must reach the log exactly once.
        engine.CopyFileDirectly(missing, tmp.path() + "/after.ini");
    });
    // Gives the worker time to be in the middle of its loop when the log is set.
    QThread::msleep(20);
    engine.SetLog(log.Log());
    handedOver.store(true);
    worker.join();
    EXPECT_EQ(engine.m_pLog, log.Log());
    const QString line = "<debug>Start to move file from [" + QDir::toNativeSeparators(missing) + "] to [" +
                         QDir::toNativeSeparators(tmp.path() + "/after.ini");
    EXPECT_EQ(log.CountStartingWith(line.toLocal8Bit().toStdString()), 1)
        << log.Dump();
}

TEST(Engine, UpdateModeInNewLayoutPreparesRunFolderNamesAndLauncher)
{
    QTemporaryDir tmp;
    const QString client = tmp.path() + "/Mirabo/TLClient_NewDirConstructure";
    // This marker file selects the new layout, in which the launcher is copied from the client
    // folder to the folder above it.
    WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    WriteFile(client + "/Start.exe", "launcher");
    LogCapture log;
    CTalvoUpdateImp engine;
    engine.SetUpdateMode(true);
    engine.SetAppDir(client + "/RUZuroRuzazaDir");
    engine.SetClientDir(client);

    EXPECT_EQ(engine.InitUpdate("42", "http://127.0.0.1", 0, log.Log()), 0);
    EXPECT_TRUE(QFileInfo(engine.m_strRunDir).isDir());
    EXPECT_EQ(QFileInfo(engine.m_strRunDir).path(), client + "/RUZuroRuzazaDir");
    EXPECT_NE(engine.m_pDownloader, nullptr);
    EXPECT_EQ(engine.m_pLog, log.Log());
    EXPECT_EQ(engine.m_keepNames.size(), 11u);
    EXPECT_EQ(engine.m_keepNames.count("selfupdate.ini"), 1u);
    // Checked after the size, because operator[] would add an entry for a missing name.
    EXPECT_EQ(engine.m_keepNames["talvodb.dat"], "talvodb.dat");
    EXPECT_EQ(testsupport::ReadFile(tmp.path() + "/Mirabo/Start.exe"), "launcher");
    EXPECT_TRUE(QFile::exists(tmp.path() + "/Mirabo/start.ini"));
}

TEST(Engine, DestructionFreesEveryEntryOnceAndLeavesTheLogUsable)
{
    QTemporaryDir tmp;
    LogCapture log;
    auto* engine = new CTalvoUpdateImp;
    engine->SetUpdateMode(true);
    engine->m_strRunDir = tmp.path() + "/run";
    engine->m_strClientDir = tmp.path() + "/client";
    // The same manifest is used on both sides, so a.zip (version 2) and b.zip (version 1) both
    // count as unchanged and the engine holds two entries to free.
    const QByteArray manifest = "[files]\nversion=2\ncount=2\n[file.1]\nname=a.zip\nversion=2\n"
                                "[file.2]\nname=b.zip\nversion=1\n";
    WriteFile(engine->m_strRunDir + "/productNew.ini", manifest);
    WriteFile(engine->m_strClientDir + "/productNew.ini", manifest);
    engine->SetLog(log.Log());
    ASSERT_EQ(engine->GetUpdateFiles(), 0);
    ASSERT_EQ(engine->m_unchangedFiles.size(), 2u);
    delete engine;

    // The engine only borrows the log: had its destructor deleted it, this call would use freed
    // memory.
    log.Log()->Trace(3, "after the engine");
    EXPECT_TRUE(log.Has(3, "after the engine"));
}

namespace {

// A window that records the progress messages it receives.
class ProgressWindow : public QWidget
{
public:
    std::atomic<int> m_nBytes{-1};
    std::atomic<bool> m_bOnGuiThread{false};
    std::atomic<bool> m_bSenderWasWaiting{false};
    // Must be set before the first progress message arrives, as nativeEvent reads it without a
    // null check.
    std::atomic<bool>* m_pSenderReturned = nullptr;

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override
    {
        const auto* msg = static_cast<platform::WindowMessage*>(message);
        // The event type is tested first, so the message is read as a window message only when it
        // is one.
        if (eventType != "windows_generic_MSG" || msg->message != WM_DOWNLOADPROGRESS)
            return false;
        QThread::msleep(50); // give a sender that did not wait the chance to run ahead
        m_bSenderWasWaiting = !m_pSenderReturned->load();
        m_bOnGuiThread = QThread::currentThread() == thread();
        m_nBytes = static_cast<int>(msg->wParam);
        *result = 0;
        return true;
    }
};

} // namespace

TEST(Engine, ProgressFromAWorkerReachesTheWindowBeforeTheSenderGoesOn)
{
    platform::InstallWidgetMessageDelivery();
    ProgressWindow window;
    std::atomic<bool> senderReturned{false};
    window.m_pSenderReturned = &senderReturned;
    CTalvoUpdateImp engine;
    engine.InitInstall("1", "http://127.0.0.1", window.winId());
    ASSERT_EQ(CTalvoUpdateImp::MainWindowHandle(), window.winId());

    std::unique_ptr<QThread> worker(QThread::create([&] {
        CTalvoUpdateImp::ReportDownloadProgress(4096);
        senderReturned = true;
    }));
    worker->start();
    // The window answers on this thread while the worker is blocked in its report. Calling
    // worker->wait() first would leave the two threads waiting for each other.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return senderReturned.load(); }, 10000));
    worker->wait();
    EXPECT_EQ(window.m_nBytes, 4096);
    EXPECT_TRUE(window.m_bOnGuiThread);
    EXPECT_TRUE(window.m_bSenderWasWaiting);

    // From the GUI thread itself the call is direct.
    senderReturned = false;
    CTalvoUpdateImp::ReportDownloadProgress(17);
    // Checked without waiting, so the message must have been handled before the call returned.
    EXPECT_EQ(window.m_nBytes, 17);
}
