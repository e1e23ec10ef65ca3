/*
 * Starts the dialog in update or install mode on folders built for each test, then looks at its
 * page, broker id, engine and log through a test accessor. Ini files and a marker file written
 * beforehand decide the layout, server address and id. Start hands over the folders and the mode
 * before InitDialog, which sets the engine going. The version check, the space query and the name
 * lookup run on workers, so their results are polled for with a time limit, while the rest is
 * checked as soon as Start returns.
 */
#include "ui/ruzuroruzaza.h"

#include "common/testsupport.h"
#include "common/updateserver.h"
#include "common/userfolders.h"
#include "engine/talvoupdateimp.h"
#include "ui/dialogaccess.h"
#include "ui/hostresolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include <QDir>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A dialog started as the start-up sequence does, on a tree in a temporary folder, with the
// user's home and desktop there too.
class InitEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(m_server.Started());
    }
    QString Desktop() const { return m_userFolders.Desktop(); }
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    // The test server's address with its host replaced by a name, so that the dialog has something
    // to resolve before it can connect.
    QString Localhost() const
    {
        return "http://localhost:" + QString::number(QUrl(QString::fromStdString(m_server.Address())).port());
    }

    std::unique_ptr<RUZuroRuzaza> Start(const QString& clientDir, bool bUpdateMode)
    {
        auto dialog = std::make_unique<RUZuroRuzaza>(nullptr);
        dialog->setFixedSize(723, 462);
        dialog->SetAppDir(clientDir + "/RUZuroRuzazaDir");
        dialog->SetClientDir(clientDir);
        dialog->SetUpdateMode(bUpdateMode);
        // InitDialog comes last because it works from the folders and the mode set above.
        dialog->InitDialog();
        return dialog;
    }

    QTemporaryDir m_tmp;
    UserFolders m_userFolders;
    testsupport::UpdateServer m_server;
};

} // namespace

TEST_F(InitEngineTest, UpdateModeInTheNewLayout)
{
    const QString client = Root() + "/TLClient_NewDirConstructure";
    // This marker file selects the new layout, where the installation root is the parent of the
    // client folder. That is why the log is expected below Root() and not below client.
    WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    WriteFile(client + "/TLClient.exe", "client");
    // This file has the address but no id. The id 123 has to come from update.ini and be written
    // back here, which is checked below.
    WriteFile(client + "/updateNew.ini", "[url]\naddr=" + Localhost().toUtf8() + "\n");
    WriteFile(client + "/update.ini", "[url]\nid=123\n");
    WriteFile(Root() + "/TLClient.exe", "launcher");
    // The link points at the launcher in the installation root; its name without ".lnk" is
    // expected as the product name.
    ASSERT_TRUE(QFile::link(Root() + "/TLClient.exe", Desktop() + "/交易终端.lnk"));

    const auto dialog = Start(client, true);
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_NE(access.Engine(), nullptr);
    EXPECT_EQ(access.PageState(), RUZuroRuzaza::UpdatePage);
    EXPECT_EQ(access.BrokerId(), "123");
    EXPECT_TRUE(ReadFile(client + "/updateNew.ini").contains("id=123"));
    EXPECT_EQ(access.Engine()->m_strBrokerId, "123");
    EXPECT_EQ(access.Engine()->m_strProductName, "交易终端");
    // The engine writes into the dialog's own log object, not into a second one.
    EXPECT_EQ(access.Engine()->m_pLog, access.Log());
    EXPECT_TRUE(access.CheckStarted());
    EXPECT_FALSE(access.ForceStarted());

    // The log's file name is not known here, so the folder is listed and must hold exactly one
    // file.
    const QStringList logs = QDir(Root() + "/DownUpdateLog").entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    // The check, on its worker, asks the server by its address.
    const QString logFile = Root() + "/DownUpdateLog/" + logs.first();
    const QByteArray checkLine =
        "CheckUpdate " + QString(Localhost()).replace("localhost", "127.0.0.1").toUtf8() + "/data/Brokenid=123&&type=0";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(logFile).contains(checkLine); }, 10000))
        << ReadFile(logFile).toStdString();
    // Nothing waits for the three entries below, so they have to be in the log by the time the
    // check line is.
    const QByteArray log = ReadFile(logFile);
    EXPECT_TRUE(log.contains("update version: [1.0.0.1]"));
    EXPECT_TRUE(log.contains("arglist size["));
    EXPECT_TRUE(log.contains("arglist [0] "));
}

TEST_F(InitEngineTest, UpdateModeInTheOldLayoutLogsIntoTheClientFolderAndNamesTheProductMirabo)
{
    // Without the marker file the client folder is itself the root, and without a desktop link the
    // product name is the fixed "Mirabo".
    WriteFile(Root() + "/TLClient.exe", "client");
    WriteFile(Root() + "/updateNew.ini", "[url]\naddr=" + QByteArray::fromStdString(m_server.Address()) + "\nid=5\n");
    const auto dialog = Start(Root(), true);
    const RUZuroRuzazaTestAccess access(*dialog);
    EXPECT_EQ(QDir(Root() + "/DownUpdateLog").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(access.Engine()->m_strProductName, "Mirabo");
    EXPECT_EQ(access.BrokerId(), "5");
}

TEST_F(InitEngineTest, InstallModeReadsLoadIniAndAsksForTheNeededSpace)
{
    m_server.SetManifest("7", 2, "[files]\ncount=1\n[file.1]\nsize=1048576\n");
    const QString client = m_tmp.path() + "/Download/Mirabo";
    // Load.ini belongs in the folder that Start passes to SetAppDir, one level below the client
    // folder.
    WriteFile(client + "/RUZuroRuzazaDir/Load.ini", "[url]\naddr=" + QByteArray::fromStdString(m_server.Address()) +
                                                        "\nid=7\n");
    const auto dialog = Start(client, false);
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_NE(access.Engine(), nullptr);
    EXPECT_EQ(access.PageState(), RUZuroRuzaza::PathPage);
    // Install mode opens no log, so the engine's log pointer is null as well, and there is no
    // downloader yet.
    EXPECT_EQ(access.Log(), nullptr);
    EXPECT_EQ(access.Engine()->m_pLog, nullptr);
    EXPECT_EQ(access.Engine()->m_pDownloader, nullptr);
    EXPECT_EQ(access.Engine()->m_strBrokerId, "7");
    EXPECT_FALSE(access.CheckStarted());
    EXPECT_FALSE(QFile::exists(client + "/DownUpdateLog")) << "install mode has no log folder yet";
    // The space query runs on its own worker and stores the server's answer beside the installer.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QFile::exists(client + "/RUZuroRuzazaDir/productNew.ini"); },
                                       10000));
}

TEST_F(InitEngineTest, ServerAddressResolution)
{
    // InitDialog is not called; the address is set directly and normalised on this thread.
    RUZuroRuzaza dialog(nullptr);
    struct Case
    {
        QString in;
        QString out;
    };
    // localhost comes from the hosts file. A label longer than 63 bytes cannot be put into a
    // name-server query, so that name fails at once, without DNS and without any traffic.
    const QString unresolvable = "http://" + QString(64, 'x') + ".invalid";
    // A numeric address stays as it is, even without a scheme, and a name that cannot be resolved
    // is kept unchanged.
    const Case cases[] = {
        {"http://localhost:81", "http://127.0.0.1:81"},
        {"10.0.0.5:8080", "10.0.0.5:8080"},
        {unresolvable, unresolvable},
    };
    for (const Case& c : cases) {
        RUZuroRuzazaTestAccess::SetServerAddr(dialog, c.in);
        dialog.NormalizeServerAddr();
        EXPECT_EQ(RUZuroRuzazaTestAccess(dialog).ServerAddr(), c.out) << c.in.toStdString();
    }
}

// A name server that takes its time and then knows nothing: the window does not wait for it,
// and the check's failure text appears once the lookup has failed.
TEST_F(InitEngineTest, TheNameIsLookedUpOnAWorkerAndTheWindowDoesNotWaitForIt)
{
    // Atomic because the resolver writes these on a worker while the test thread reads them.
    std::atomic<bool> askedOnTheGuiThread{false};
    std::atomic<int> asked{0};
    // The resolver holds references to the two locals above and stays installed until it is
    // replaced, so it is taken out again at the end of the test.
    UseHostResolver([&](const QByteArray&, QByteArray*) {
        askedOnTheGuiThread = askedOnTheGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        // Longer than the 1000 ms allowed for Start below: a lookup made on the window's thread
        // would take the start past that limit.
        QThread::msleep(1500);
        ++asked;
        return false;
    });
    const QString client = Root() + "/TLClient_NewDirConstructure";
    WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    WriteFile(client + "/TLClient.exe", "client");
    // A label longer than 63 bytes fails in the local lookup, without any traffic.
    WriteFile(client + "/updateNew.ini", "[url]\naddr=http://" + QByteArray(64, 'x') + ".invalid:81\nid=5\n");
    WriteFile(Root() + "/TLClient.exe", "launcher");

    QElapsedTimer timer;
    timer.start();
    const auto dialog = Start(client, true);
    EXPECT_LT(timer.elapsed(), 1000) << "the window waited for the name server";
    const RUZuroRuzazaTestAccess access(*dialog);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return access.ErrMsg() == QString("获取IP失败,"); }, 15000))
        << access.ErrMsg().toStdString();
    // The state is read without a further wait, so it must already be set when the text appears.
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::UpdateFailed);
    // One failed lookup settles the check; the name is not asked for again.
    EXPECT_EQ(asked.load(), 1);
    EXPECT_FALSE(askedOnTheGuiThread.load());
    UseHostResolver(nullptr);
}
