/*
 * Runs first-time installations through one call of Load against a local update server and checks
 * what they leave behind. SetUp places the engine in an installer folder and points it at a
 * separate, still missing target. A test then publishes a release or spoils one condition, which
 * has to happen before Load. The result is read from the return value, the success and failure
 * signals, the log and the files on disk.
 */
#include "engine/runfixture.h"

#include "download/httpdownloader.h"
#include "platform/privateprofile.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The engine is ready to install but the server has no release yet, so each test decides what Load
// will find.
class InstallRunTest : public RunFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        // The installer's folder lies apart from InstallPath(), so its files can reach the
        // installed version only by being copied there.
        const QString installer = m_tmp.path() + "/Download/Mirabo";
        m_engine.SetAppDir(installer + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(installer);
        ASSERT_EQ(m_engine.InitInstall("42", m_server.Address(), 0), 0);
        m_engine.SetLog(m_log.Log());
        m_engine.SetInstallPath(InstallPath());
        m_engine.SetProductName("Mirabo");
    }
    QString InstallPath() const { return m_tmp.path() + "/Programs/Mirabo"; }
};

} // namespace

TEST_F(InstallRunTest, CompleteInstallationIsLaunchReady)
{
    // The manifest is kept because the installed productNew.ini must match it byte for byte.
    const QByteArray manifest =
        PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755},
                                                       {"Start.exe", "launcher", 0100755}}}});
    EXPECT_EQ(m_engine.Load(), 0);
    // The whole list is compared in the order sent, including the step back from 60 to 50, so
    // moving a progress report within the run fails here.
    EXPECT_EQ(Progress(), QList<int>({15, 20, 40, 60, 50, 70, 80, 90, 100}));
    ASSERT_EQ(m_success.count(), 1);
    // The signal names the client in the installation root, not the one in the version folder 3.1.
    EXPECT_EQ(m_success.at(0).at(0).toString(), InstallPath() + "/TLClient.exe");
    const QString version = InstallPath() + "/3.1";
    EXPECT_EQ(ReadFile(version + "/TLClient.exe"), "client 3.1");
    EXPECT_EQ(ReadFile(version + "/productNew.ini"), manifest);
    CIniReader marker;
    marker.Load(version + "/IsNewDirConstructure.ini");
    EXPECT_EQ(marker.Value("Structure", "val"), "isNewDirStructure");
    // The run's working folder lay below the installation and must be gone after a success.
    EXPECT_FALSE(QFile::exists(m_engine.m_strRunDir));
    EXPECT_TRUE(m_engine.m_strRunDir.startsWith(InstallPath() + "/"));
}

TEST_F(InstallRunTest, AManifestWithoutFilesFails)
{
    // The version is valid but the count is 0, so the run fails for want of files and not because
    // of the version.
    m_server.SetManifest("42", 2, "[files]\r\nversion=3.1\r\ncount=0\r\n");
    EXPECT_EQ(m_engine.Load(), -1);
    EXPECT_TRUE(m_log.Has(1, "<error>Get update files fail."));
    ASSERT_EQ(m_fail.count(), 1);
    EXPECT_TRUE(m_fail.at(0).at(0).toString().isEmpty());
}

TEST_F(InstallRunTest, AnInstallationFolderThatCannotBeMadeFails)
{
    // A plain file takes the place of the target's parent folder, so creating the target fails
    // whatever rights the test runs with.
    WriteFile(m_tmp.path() + "/Programs", "a file where a folder belongs");
    EXPECT_EQ(m_engine.Load(), -1);
    ASSERT_EQ(m_fail.count(), 1);
    bool logged = false;
    // Only the start is compared because an error code follows. The two spaces after "Create"
    // belong to the logged text.
    for (const QByteArray& message : m_log.Messages())
        logged = logged || message.startsWith("Load Create  folder fail, error code:[");
    EXPECT_TRUE(logged);
}

TEST_F(InstallRunTest, AnUnreachableServerSendsOneFailure)
{
    // The address is replaced after InitInstall has stored the real one. Port 1 of the local
    // machine normally has no listener, so the connection is refused.
    m_engine.m_strServerAddr = "http://127.0.0.1:1";
    m_engine.m_pDownloader->SetTimings({1000, 10});
    EXPECT_EQ(m_engine.Load(), -1);
    EXPECT_EQ(m_fail.count(), 1);
    // The run logs this line even though it got no answer, so the line alone does not tell a
    // failure from an up-to-date client. The return value and the signal do.
    EXPECT_TRUE(m_log.Has(3, "<app>No need to update."));
}

// The links and the uninstall entry name the programs of the version's updater folder: a
// release without one gets the installer's files, a release with one keeps its own.
TEST_F(InstallRunTest, TheInstallerIsCarriedIntoAReleaseWithoutAnUpdater)
{
    const QString installerDir = m_engine.m_strAppDir;
    WriteFile(installerDir + "/RUZuroRuzaza.exe", "installer");
    WriteFile(installerDir + "/TLUnInstall.exe", "uninstaller");
    WriteFile(installerDir + "/TLRollback.exe", "rollback");
    // A file in a subfolder shows that the copy goes below the top level.
    WriteFile(installerDir + "/platforms/qwindows.dll", "plugin");
    // Files ending in _tmp are left out of the copy, as the last check of this test shows.
    WriteFile(installerDir + "/RUZuroRuzaza.exe_tmp", "half-written");
    PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755}}}});
    ASSERT_EQ(m_engine.Load(), 0);
    const QString carried = InstallPath() + "/3.1/RUZuroRuzazaDir";
    EXPECT_EQ(ReadFile(carried + "/RUZuroRuzaza.exe"), "installer");
    EXPECT_EQ(ReadFile(carried + "/TLUnInstall.exe"), "uninstaller");
    EXPECT_EQ(ReadFile(carried + "/TLRollback.exe"), "rollback");
    EXPECT_EQ(ReadFile(carried + "/platforms/qwindows.dll"), "plugin");
    EXPECT_FALSE(QFile::exists(carried + "/RUZuroRuzaza.exe_tmp"));
}

TEST_F(InstallRunTest, AReleaseThatShipsAnUpdaterKeepsItsOwn)
{
    WriteFile(m_engine.m_strAppDir + "/RUZuroRuzaza.exe", "installer");
    // The release has no uninstaller. If the installer's files were merged in, this one would
    // appear beside the released updater.
    WriteFile(m_engine.m_strAppDir + "/TLUnInstall.exe", "installer's uninstaller");
    PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755},
                                                   {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "released", 0100755}}}});
    ASSERT_EQ(m_engine.Load(), 0);
    const QString updaterDir = InstallPath() + "/3.1/RUZuroRuzazaDir";
    EXPECT_EQ(ReadFile(updaterDir + "/RUZuroRuzaza.exe"), "released");
    EXPECT_FALSE(QFile::exists(updaterDir + "/TLUnInstall.exe"));
}

// Installing into a folder below the installer's own: the carried copy does not copy itself.
TEST_F(InstallRunTest, AnInstallationInsideTheInstallerFolderIsNotCopiedIntoItself)
{
    WriteFile(m_engine.m_strAppDir + "/RUZuroRuzaza.exe", "installer");
    // The target lies inside the folder that is copied, so a plain recursive copy would come
    // across its own output.
    const QString inside = m_engine.m_strAppDir + "/Mirabo";
    m_engine.SetInstallPath(inside);
    PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755}}}});
    ASSERT_EQ(m_engine.Load(), 0);
    EXPECT_EQ(ReadFile(inside + "/3.1/RUZuroRuzazaDir/RUZuroRuzaza.exe"), "installer");
    EXPECT_FALSE(QFile::exists(inside + "/3.1/RUZuroRuzazaDir/Mirabo"));
}

// The layout marker that cannot be written (a package holds a folder of its name) fails the run
// before start.ini names the version, with a log line and the failure signal.
TEST_F(InstallRunTest, AMarkerThatCannotBeWrittenFailsWithASignal)
{
    // The entry "IsNewDirConstructure.ini/keep" makes unpacking create a folder where the marker
    // file has to go.
    PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755},
                                                   {"Start.exe", "launcher", 0100755},
                                                   {"IsNewDirConstructure.ini/keep", "", 0100644}}}});
    EXPECT_EQ(m_engine.Load(), -1);
    EXPECT_EQ(m_fail.count(), 1);
    EXPECT_EQ(m_success.count(), 0);
    bool logged = false;
    for (const QByteArray& message : m_log.Messages())
        logged = logged || message.startsWith("<error>Write IsNewDirConstructure.ini fail. path[");
    EXPECT_TRUE(logged) << m_log.Dump();
    EXPECT_FALSE(QFile::exists(InstallPath() + "/start.ini"));
}
