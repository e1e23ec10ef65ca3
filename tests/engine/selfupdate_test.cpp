// Replacing the running updater by the one the server offers, against the nginx update server.
#include "engine/talvoupdateimp.h"
#include "platform/processend.h"

#include "common/logcapture.h"
#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "common/updateserver.h"
#include "download/httpdownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The exit code the engine ended the process with; -1 while it has not.
int g_endCode = -1;
// Returns to its caller, so the engine's code after the end-of-process call still runs here and
// the test can look at the outcome.
void RecordEnd(int code)
{
    g_endCode = code;
}

// The release's updater: it notes the arguments it was started with, one a line, beside itself.
const QByteArray kNewUpdater = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.txt\"\n";
const QByteArray kRunningUpdater = "the running updater 1.9";
// The swap test compares selfupdate.ini with these exact bytes after a failure, so an equivalent
// but rewritten file would not pass as the restored one.
const QByteArray kLocalManifest = "[files]\r\nversion=1.9\r\ncount=1\r\n[file.1]\r\nname=RUZuroRuzaza.exe\r\n"
                                  "version=1.9\r\n";
// The swap test leaves out only the execute bit to get an updater that can be put in place but not
// started.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Without a package the manifest announces a version and lists no files, which is enough for a
// version check. With one it lists a single zip whose checksum and size are taken from the file on
// disk, so the package has to be written before this is called.
QByteArray UpdaterManifest(const QByteArray& version, const QString& package = QString())
{
    QByteArray text = "[files]\r\nversion=" + version + "\r\n";
    if (package.isEmpty())
        return text + "count=0\r\n";
    const QByteArray bytes = ReadFile(package);
    // The url fixes where the package must lie in the server's tree: version 2.0 is fetched from
    // updater/2.0/updater.zip.
    return text + "count=1\r\n[file.1]\r\nname=RUZuroRuzaza.exe\r\nurl=/updater/" + version +
           "/updater.zip\r\nMD5=" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() +
           "\r\nsize=" + QByteArray::number(bytes.size()) + "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=" +
           version + "\r\n";
}

// Gives each test its own client folder with updater 1.9 installed, an update server, a log, and a
// recorder in place of the real process end. Engines are handed m_log's log, so they must not
// outlive the fixture; the tests hold them as locals.
class SelfUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        // The code is a global and outlives a test; without the reset, the 0 of a successful swap
        // would still be there for the next one.
        g_endCode = -1;
        // Must be in place before an engine finishes a swap, or the test program itself would be
        // ended. The replaced function is kept for TearDown.
        m_previousEnd = platform::SetEndProcessFunction(&RecordEnd);
        WriteFile(Client() + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
        WriteFile(Running(), kRunningUpdater);
        QFile::setPermissions(Running(), kExecutable);
        WriteFile(Updater() + "/selfupdate.ini", kLocalManifest);
    }
    QString Client() const { return m_tmp.path() + "/Mirabo/1.0"; }
    QString Updater() const { return Client() + "/RUZuroRuzazaDir"; }
    QString Running() const { return Updater() + "/RUZuroRuzaza.exe"; }
    QString Previous() const { return Updater() + "/RUZuroRuzaza_Old.exe"; }

    std::unique_ptr<CTalvoUpdateImp> StartEngine()
    {
        auto engine = std::make_unique<CTalvoUpdateImp>();
        engine->SetUpdateMode(true);
        engine->SetAppDir(Updater());
        engine->SetClientDir(Client());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return the engine. A failed start is recorded and the test goes on.
        EXPECT_EQ(engine->InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
        engine->m_pDownloader->SetTimings({2000, 10});
        return engine;
    }

    // What the download and the unpacking would have left for the swap: the server's manifest
    // in the run folder and the updater in the staging folder.
    std::unique_ptr<CTalvoUpdateImp> EngineWithStagedUpdater(const QByteArray& stagedBytes,
                                                             QFile::Permissions permissions)
    {
        // InitUpdate is not called, so the log, the work folder and the run folder are filled in
        // by hand.
        auto engine = std::make_unique<CTalvoUpdateImp>();
        engine->m_pLog = m_log.Log();
        engine->m_strWorkDir = Updater();
        engine->m_strRunDir = Updater() + "/20240305090507";
        WriteFile(engine->m_strRunDir + "/selfupdate.ini", UpdaterManifest("2.0"));
        // Null and empty differ: a default QByteArray writes no staged file at all, while the
        // entry below still names the updater.
        if (!stagedBytes.isNull()) {
            const QString staged = engine->m_strRunDir + "/unzipTmp/RUZuroRuzaza.exe";
            WriteFile(staged, stagedBytes);
            QFile::setPermissions(staged, permissions);
        }
        // Both lists get the same object, and the test does not delete it after handing it over.
        auto* entry = new FileEntry;
        entry->name = "RUZuroRuzaza.exe";
        engine->m_serverEntries.push_back(entry);
        engine->m_updateFiles.push_back(entry);
        return engine;
    }

    // The end function is shared by the whole process, so later tests need the earlier one back.
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

    QTemporaryDir m_tmp;
    testsupport::UpdateServer m_server;
    LogCapture m_log;
    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

// Versions are compared for difference, not order: 1.8 offered against 1.9 is pending just like
// 2.0. An empty version or "0" means there is nothing to fetch, even when no local manifest
// exists.
TEST_F(SelfUpdateTest, TheServersVersionDecidesWhetherAnUpdaterIsPending)
{
    struct Case
    {
        const char* server;
        const char* local; // null: no local selfupdate.ini
        int expected;
    };
    const Case cases[] = {{"2.0", "1.9", 1}, {"1.8", "1.9", 1}, {"1.9", "1.9", 0}, {"0", "1.9", 0},
                          {"", "1.9", 0},    {"2.0", nullptr, 1}, {"0", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " against " + (c.local != nullptr ? c.local : "none"));
        // Clears what SetUp or the case before wrote; otherwise the rows without a local manifest
        // would be compared with a leftover one.
        QFile::remove(Updater() + "/selfupdate.ini");
        if (c.local != nullptr)
            WriteFile(Updater() + "/selfupdate.ini", UpdaterManifest(c.local));
        m_server.SetManifest("42", 1, UpdaterManifest(c.server));
        const std::unique_ptr<CTalvoUpdateImp> engine = StartEngine();
        QSignalSpy fail(engine.get(), &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL);

        EXPECT_EQ(engine->CheckSelfUpdate(), c.expected);
        EXPECT_EQ(engine->m_selfUpdatePending, c.expected == 1);
        // The server's manifest is kept in the run folder whatever the outcome, also when no
        // update is pending.
        EXPECT_EQ(ReadFile(engine->m_strRunDir + "/selfupdate.ini"), UpdaterManifest(c.server));
        EXPECT_EQ(fail.count(), 0);
    }
}

TEST_F(SelfUpdateTest, AFailedDownloadFailsTheCheckWithTheConnectionText)
{
    testsupport::RefusingPort refusing;
    const std::unique_ptr<CTalvoUpdateImp> engine = StartEngine();
    // Replaced only after InitUpdate, which was given the address of the real test server; the
    // check then meets a port that refuses it. The result is -1, distinct from the 0 of an updater
    // that is up to date.
    engine->m_strServerAddr = "http://127.0.0.1:" + std::to_string(refusing.Port());
    QSignalSpy fail(engine.get(), &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL);

    EXPECT_EQ(engine->CheckSelfUpdate(), -1);
    EXPECT_FALSE(engine->m_selfUpdatePending);
    ASSERT_EQ(fail.count(), 1);
    EXPECT_EQ(fail.at(0).at(0).toString(), QString("因未成功与服务器连接，"));
    for (const QByteArray& line : {QByteArray("<error>Get version info fail."),
                                   QByteArray("Get version info fail. reason[4]"),
                                   QByteArray("<error>Get selfUpdate version info fail.")})
        EXPECT_TRUE(m_log.Has(1, line)) << line.constData();
}

TEST_F(SelfUpdateTest, ARunFolderThatCannotBeMadeFailsBeforeAnyRequest)
{
    m_server.SetManifest("42", 1, UpdaterManifest("2.0"));
    const std::unique_ptr<CTalvoUpdateImp> engine = StartEngine();
    // The parent folder does not exist and is not created either. The server does offer 2.0, so a
    // check that went on regardless would return 1.
    engine->m_strRunDir = m_tmp.path() + "/missing/20240305090507";
    QSignalSpy fail(engine.get(), &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL);

    EXPECT_EQ(engine->CheckSelfUpdate(), -1);
    EXPECT_FALSE(engine->m_selfUpdatePending);
    EXPECT_TRUE(m_log.Has(1, "<error>Create tmp folder fail, error code:[2]"));
    ASSERT_EQ(fail.count(), 1);
    EXPECT_EQ(fail.at(0).at(0).toString(), QString());
    EXPECT_FALSE(QFileInfo::exists(m_tmp.path() + "/missing"));
}

// The whole self-update: the product manifest is never asked for, the updater's package is
// fetched and unpacked, swapped in beside the previous updater (the one set aside by an earlier
// swap goes), started as a forced update, and the process ends with 0. The new updater then
// finds itself up to date.
TEST_F(SelfUpdateTest, TheNewUpdaterTakesThePlaceOfTheRunningOneAndIsStarted)
{
    const QString package = m_server.Tree() + "/updater/2.0/updater.zip";
    // The mode stored in the zip has to survive unpacking, since the swapped-in script is really
    // started.
    ASSERT_TRUE(testsupport::MakeZip(package, {{"RUZuroRuzaza.exe", kNewUpdater, 0100755}}));
    const QByteArray manifest = UpdaterManifest("2.0", package);
    m_server.SetManifest("42", 1, manifest);
    WriteFile(Previous(), "the updater before the last swap");

    {
        const std::unique_ptr<CTalvoUpdateImp> engine = StartEngine();
        // Each step needs the one before: the check fetches the manifest, GetUpdateFiles picks the
        // package from it, and only a downloaded and unpacked package can be swapped in. ASSERT
        // stops at the first step that fails.
        ASSERT_EQ(engine->CheckSelfUpdate(), 1);
        ASSERT_EQ(engine->GetUpdateFiles(), 0);
        ASSERT_EQ(engine->m_updateFiles.size(), 1u);
        ASSERT_EQ(engine->DownloadFiles(), 0);
        ASSERT_EQ(engine->UnZipFile(), 0);
        EXPECT_EQ(engine->FinishSelfUpdate(), 0);
    }
    EXPECT_EQ(g_endCode, 0);
    EXPECT_EQ(ReadFile(Running()), kNewUpdater);
    EXPECT_TRUE(QFileInfo(Running()).isExecutable());
    EXPECT_EQ(ReadFile(Previous()), kRunningUpdater);
    // The manifest moves along with the updater; the second check below compares 2.0 with 2.0
    // because of it.
    EXPECT_EQ(ReadFile(Updater() + "/selfupdate.ini"), manifest);
    EXPECT_TRUE(m_log.Has(3, "start set arglist [3] 0 1 startpath[" + Running().toLocal8Bit() + "]"));
    const QByteArray arguments = Updater().toLocal8Bit() + "\n0\n1\n";
    // The updater runs as a process of its own, so its output has to be waited for. The whole
    // content is compared because the shell creates the file before printf has written to it.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(Updater() + "/started.txt") == arguments; }, 10000))
        << ReadFile(Updater() + "/started.txt").constData();

    // Clears the 0 of the swap, so that the last check can show that the second run did not end
    // the process.
    g_endCode = -1;
    const std::unique_ptr<CTalvoUpdateImp> restarted = StartEngine();
    EXPECT_EQ(restarted->CheckSelfUpdate(), 0);
    EXPECT_FALSE(restarted->m_selfUpdatePending);
    EXPECT_EQ(ReadFile(Running()), kNewUpdater);
    EXPECT_EQ(ReadFile(Previous()), kRunningUpdater);
    EXPECT_EQ(ReadFile(Updater() + "/selfupdate.ini"), manifest);
    EXPECT_EQ(g_endCode, -1);
}

// When the new updater cannot be put in place or started, the previous one and its manifest
// are back where they were, the run fails and the process goes on; the next run tries again.
TEST_F(SelfUpdateTest, ASwapThatFailsPutsThePreviousUpdaterBack)
{
    struct Case
    {
        const char* what;
        QByteArray staged; // null: the package did not hold the named file
        QFile::Permissions permissions;
        bool bPreviousInTheWay;
        const char* logged;
    };
    // Each row breaks a different step, so a different amount has to be undone: the third fails
    // while setting the running updater aside, the first while moving in the new one, and the
    // second only at the start, with the new file already in place.
    const Case cases[] = {
        {"package without the updater", QByteArray(), kExecutable, false, "could not put the new updater in place"},
        {"not executable", kNewUpdater, QFile::ReadOwner | QFile::WriteOwner, false, "could not start the new updater"},
        {"old one in the way", kNewUpdater, kExecutable, true, "could not keep the running updater"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old updater's path can hold a folder or a file, and each call removes only one of
        // the two kinds.
        QDir(Previous()).removeRecursively();
        QFile::remove(Previous());
        // Writing a file below this path makes the path itself a folder with content, which cannot
        // be deleted or replaced like a file.
        if (c.bPreviousInTheWay)
            WriteFile(Previous() + "/in the way", "a folder that cannot be removed");
        // Taken before the engine's run folder is created; that folder is removed again before the
        // lists are compared, so a difference can only come from the swap.
        const QStringList files = ListFilesBelow(Updater());
        const std::unique_ptr<CTalvoUpdateImp> engine = EngineWithStagedUpdater(c.staged, c.permissions);
        QSignalSpy fail(engine.get(), &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL);

        EXPECT_EQ(engine->FinishSelfUpdate(), -1);
        EXPECT_EQ(g_endCode, -1);
        EXPECT_EQ(ReadFile(Running()), kRunningUpdater);
        EXPECT_TRUE(QFileInfo(Running()).isExecutable());
        EXPECT_EQ(ReadFile(Updater() + "/selfupdate.ini"), kLocalManifest);
        QDir(engine->m_strRunDir).removeRecursively();
        EXPECT_EQ(ListFilesBelow(Updater()), files);
        ASSERT_EQ(fail.count(), 1);
        EXPECT_EQ(fail.at(0).at(0).toString(), QString());
        // The log collects the lines of all rows, but each row expects its own text, so an earlier
        // row cannot satisfy a later one.
        EXPECT_TRUE(m_log.Has(1, QByteArray("<error>FinishSelfUpdate ") + c.logged + "; the previous updater stays."))
            << m_log.Dump();
    }
}
