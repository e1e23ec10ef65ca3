/*
 * Checks how an update is put together in the new version's folder, one step of the engine at a
 * time. The fixture lays out a client folder, a new version folder and a run folder below a
 * temporary directory and points the engine's members at them. A test then writes files there,
 * fills the engine's lists, calls a single step and looks at the resulting files, in some cases
 * also at the log or a signal. Package entries have to be registered before the install, which
 * looks up the destination of a staged item in them.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "support/talvozipper.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class ApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_pZipper = new CTalvoZipper;
        m_engine.m_strClientDir = m_root + "/1.0";
        m_engine.m_strNewVersionDir = m_root + "/2.0";
        // The run folder lies inside the client folder, so staging and new version normally share
        // a filesystem. One test moves it elsewhere to get the other case.
        m_engine.m_strRunDir = m_root + "/1.0/RUZuroRuzazaDir/20240305090507";
        QDir().mkpath(m_engine.m_strNewVersionDir);
    }
    void TearDown() override
    {
        // The fixture owns the entries. The engine's lists hold the same pointers, so none of its
        // steps may run after this.
        for (FileEntry* entry : m_entries)
            delete entry;
    }
    // Registers a package with the engine as one to be installed. A name such as "plugins.zip"
    // belongs to the staged folder "plugins", without the ending.
    FileEntry* Entry(const QString& name, const QString& installpath)
    {
        auto* entry = new FileEntry;
        entry->name = name;
        entry->installpath = installpath;
        m_entries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
        return entry;
    }
    // Reads the run folder at the time of the call, so a test that changes m_strRunDir gets paths
    // in the new one from then on.
    QString Staged(const QString& relative) const { return m_engine.m_strRunDir + "/unzipTmp/" + relative; }
    QStringList NewVersion() const { return ListFilesBelow(m_engine.m_strNewVersionDir); }

    QTemporaryDir m_tmp;
    // Uses m_tmp in its initializer and therefore has to be declared after it.
    QString m_root = m_tmp.path() + "/Mirabo";
    LogCapture m_log;
    // Declared after m_log, so it is destroyed first and its log pointer stays valid for its whole
    // life.
    CTalvoUpdateImp m_engine;
    std::vector<FileEntry*> m_entries;
};

} // namespace

TEST_F(ApplyTest, StagedItemsGoWhereTheirPackagesSay)
{
    Entry("plugins.zip", "modules");  // no "." : the install path becomes a folder
    Entry("skins.zip", "./theme/");   // with "." : the first character is dropped
    // With the first character dropped nothing remains, so the folder lands directly in the new
    // version folder. The staged folder keeps its own name in every case: "modules" and
    // "plugins/quote.dll" give "modules/plugins/quote.dll".
    Entry("main.zip", ".");
    WriteFile(Staged("plugins/quote.dll"), "q");
    WriteFile(Staged("skins/blue.qss"), "b");
    WriteFile(Staged("main/TLClient.exe"), "exe");
    // Belongs to no package and so goes to the top of the new version folder.
    WriteFile(Staged("loose.txt"), "l");
    WriteFile(m_engine.m_strNewVersionDir + "/productConfig.ini", "removed by the install");
    // Has to exist before the install, since a spy records just the signals sent after its
    // creation.
    QSignalSpy progress(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS);

    EXPECT_EQ(m_engine.InstallStagedFiles(), 0);
    // The install path folders did not exist in the fresh version folder.
    EXPECT_EQ(NewVersion(), QStringList({"loose.txt", "main/TLClient.exe", "modules/plugins/quote.dll",
                                         "theme/skins/blue.qss"}));
    // One signal for the whole install, not one per item. The ASSERT also guards the access to the
    // first signal below.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 70);
}

TEST_F(ApplyTest, OnlyTheExactAuxiliaryNameIsStarted)
{
    // A program that leaves a trace of its own path proves that it was started with it.
    const QByteArray script = "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/started-$(basename \"$0\")\"\n";
    // The script writes its first argument into a file beside itself, named "started-" plus its
    // own name. The file thus tells which program ran and what it was given.
    WriteFile(Staged("sqlconsole.exe"), script);
    WriteFile(Staged("SQLConsole.exe"), script);
    // The scripts need the execute permission to be started at all. Without it on the second one,
    // its missing trace would prove nothing about the name.
    QFile::setPermissions(Staged("sqlconsole.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(Staged("SQLConsole.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(m_engine.InstallStagedFiles(), 0);
    const QString installed = m_engine.m_strNewVersionDir + "/sqlconsole.exe";
    const QString trace = m_engine.m_strNewVersionDir + "/started-sqlconsole.exe";
    // The program runs on its own after the install returns, so its trace has to be waited for.
    // Looking for the line end and not just for the file avoids reading it half written.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadFile(trace).endsWith('\n'); }, 10000));
    EXPECT_EQ(ReadFile(trace).trimmed(), installed.toLocal8Bit());
    // The two names differ in case alone, so this needs a filesystem that tells them apart. The
    // other spelling is installed like any file but not started.
    EXPECT_FALSE(QFile::exists(m_engine.m_strNewVersionDir + "/started-SQLConsole.exe"));
    EXPECT_TRUE(QFile::exists(m_engine.m_strNewVersionDir + "/SQLConsole.exe"));
}

TEST_F(ApplyTest, IniFilesDeliveredAtTheTopAreNotOverwritten)
{
    const QString client = m_engine.m_strClientDir;
    WriteFile(client + "/trader.ini", "user's");
    WriteFile(client + "/layout.ini", "user's layout");
    WriteFile(client + "/sub/layout2.ini", "user's nested");
    WriteFile(m_engine.m_strNewVersionDir + "/trader.ini", "delivered");
    WriteFile(m_engine.m_strNewVersionDir + "/conf/layout.ini", "delivered below the top");
    // The paths begin with a slash because they are appended directly to the client folder and the
    // new version folder.
    m_engine.m_iniFiles = {"/trader.ini", "/layout.ini", "/sub/layout2.ini", "/missing.ini"};

    m_engine.CopyINIFiles();
    EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/trader.ini"), "delivered");
    // The delivered layout.ini lies in "conf", not at the path the list names, so it does not keep
    // the user's file from being copied.
    EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/layout.ini"), "user's layout");
    EXPECT_FALSE(QFile::exists(m_engine.m_strNewVersionDir + "/sub/layout2.ini")) << "no folder is created";
    // Just the beginning of the message is compared, since the error code that follows depends on
    // the system.
    const QByteArray missing = ("CopyINIFiles copy file fail. src[" + client + "/missing.ini] dst[" +
                                m_engine.m_strNewVersionDir + "/missing.ini], errorCode[")
                                   .toLocal8Bit();
    bool logged = false;
    for (const QByteArray& message : m_log.Messages())
        logged = logged || message.startsWith(missing);
    EXPECT_TRUE(logged);
}

TEST_F(ApplyTest, EssentialFilesBringFoldersAndTheUpdatersManifest)
{
    const QString client = m_engine.m_strClientDir;
    WriteFile(client + "/style/blue/x.qss", "style");
    WriteFile(client + "/talvodb.dat", "db");
    WriteFile(client + "/RUZuroRuzazaDir/selfupdate.ini", "[files]\nversion=1\n");
    // The folders stand before the file inside them, as each entry is copied by itself. The last
    // entry has no folder entry of its own, yet its folder appears in the result, unlike in
    // CopyINIFiles, which creates none.
    m_engine.m_essentialFiles = {"/style", "/style/blue", "/style/blue/x.qss", "/talvodb.dat",
                                 "/RUZuroRuzazaDir/selfupdate.ini"};
    m_engine.CopyEssentialFiles();
    EXPECT_EQ(NewVersion(), QStringList({"RUZuroRuzazaDir/selfupdate.ini", "style/blue/x.qss", "talvodb.dat"}));
}

TEST_F(ApplyTest, UnchangedPackagesAreCarriedByName)
{
    WriteFile(m_engine.m_strClientDir + "/docs", "an unchanged single file");
    FileEntry* docs = Entry("docs", ".");
    FileEntry* folder = Entry("plugins", ".");
    WriteFile(m_engine.m_strClientDir + "/plugins/a.dll", "a");
    // The key is the name looked for in the client folder. It is copied as a single file, so
    // "docs" arrives, while "plugins", a folder here, ends in a logged failure.
    m_engine.m_unchangedFiles = {{"docs", docs}, {"plugins", folder}};
    m_engine.copyAllNoNeedUpdateDicFiles();
    EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/docs"), "an unchanged single file");
    bool folderLogged = false;
    for (const QByteArray& message : m_log.Messages())
        folderLogged = folderLogged || message.startsWith("copyAllNoNeedUpdateDicFiles copy file fail. src[" +
                                                          (m_engine.m_strClientDir + "/plugins").toLocal8Bit());
    EXPECT_TRUE(folderLogged);
}

// Staged items reach the new version folder alike whether the staging folder lies on its
// filesystem (one rename per item) or on another one (a copy, then the staged copy removed): the
// same files with their permission bits, archives unpacked where they land, an empty staging
// folder afterwards.
TEST_F(ApplyTest, StagedItemsArriveAlikeByRenameAndAcrossFilesystems)
{
    struct Case
    {
        const char* what;
        QString runDir;
    };
    // The plain case runs on every platform; the second is added on Linux below.
    std::vector<Case> cases = {{"one filesystem", m_engine.m_strRunDir}};
#ifdef Q_OS_LINUX
    // The RAM filesystem of /dev/shm is another filesystem than the temporary folder's.
    QTemporaryDir otherFilesystem(QStringLiteral("/dev/shm/apply_test-XXXXXX"));
    // The devices are compared because the temporary folder may itself lie on the RAM filesystem.
    // Both cases would then take the rename path, so the test fails openly instead of passing
    // without the copy.
    if (otherFilesystem.isValid() &&
        QStorageInfo(otherFilesystem.path()).device() != QStorageInfo(m_tmp.path()).device())
        cases.push_back({"across filesystems", otherFilesystem.path() + "/20240305090507"});
    else
        ADD_FAILURE() << "no second filesystem for the copy case";
#endif
    // Registered once for both rounds. Inside the loop they would pile up in the engine's list.
    Entry("main.zip", ".");
    Entry("plugins.zip", "modules");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the files are written, because Staged() builds its paths from it.
        m_engine.m_strRunDir = c.runDir;
        // Empties the result of the round before, which could otherwise make this one pass.
        QDir(m_engine.m_strNewVersionDir).removeRecursively();
        QDir().mkpath(m_engine.m_strNewVersionDir);
        WriteFile(Staged("main/TLClient.exe"), "client");
        QFile::setPermissions(Staged("main/TLClient.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(testsupport::MakeZip(Staged("main/sub/data.zip"), {{"inner.txt", "inside"}}));
        WriteFile(Staged("plugins/quote.dll"), "q");
        WriteFile(Staged("loose.txt"), "l");

        EXPECT_EQ(m_engine.InstallStagedFiles(), 0) << m_log.Dump();
        // data.zip is missing from the list on purpose: it is unpacked in "main/sub", where it
        // landed, and does not stay beside its content.
        EXPECT_EQ(NewVersion(), QStringList({"loose.txt", "main/TLClient.exe", "main/sub/inner.txt",
                                             "modules/plugins/quote.dll"}));
        EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/main/sub/inner.txt"), "inside");
        // A copy that carried over just the bytes would lose the execute permission set above.
        EXPECT_TRUE(QFileInfo(m_engine.m_strNewVersionDir + "/main/TLClient.exe").isExecutable());
        EXPECT_EQ(ListFilesBelow(m_engine.m_strRunDir + "/unzipTmp"), QStringList());
    }
}
