#include "engine/runfixture.h"

#include "download/httpdownloader.h"
#include "platform/privateprofile.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class InstallRunTest : public RunFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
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
    const QByteArray manifest =
        PublishRelease(2, "3.1", {{"mirabo_core.zip", {{"TLClient.exe", "client 3.1", 0100755},
                                                       {"Start.exe", "launcher", 0100755}}}});
    EXPECT_EQ(m_engine.Load(), 0);
    EXPECT_EQ(Progress(), QList<int>({15, 20, 40, 60, 50, 70, 80, 90, 100}));
    ASSERT_EQ(m_success.count(), 1);
    EXPECT_EQ(m_success.at(0).at(0).toString(), InstallPath() + "/TLClient.exe");
    const QString version = InstallPath() + "/3.1";
    EXPECT_EQ(ReadFile(version + "/TLClient.exe"), "client 3.1");
    EXPECT_EQ(ReadFile(version + "/productNew.ini"), manifest);
    CIniReader marker;
    marker.Load(version + "/IsNewDirConstructure.ini");
    EXPECT_EQ(marker.Value("Structure", "val"), "isNewDirStructure");
    EXPECT_FALSE(QFile::exists(m_engine.m_strRunDir));
    EXPECT_TRUE(m_engine.m_strRunDir.startsWith(InstallPath() + "/"));
}

TEST_F(InstallRunTest, AManifestWithoutFilesFails)
{
    m_server.SetManifest("42", 2, "[files]\r\nversion=3.1\r\ncount=0\r\n");
    EXPECT_EQ(m_engine.Load(), -1);
    EXPECT_TRUE(m_log.Has(1, "<error>Get update files fail."));
    ASSERT_EQ(m_fail.count(), 1);
    EXPECT_TRUE(m_fail.at(0).at(0).toString().isEmpty());
}

TEST_F(InstallRunTest, AnInstallationFolderThatCannotBeMadeFails)
{
    WriteFile(m_tmp.path() + "/Programs", "a file where a folder belongs");
    EXPECT_EQ(m_engine.Load(), -1);
    ASSERT_EQ(m_fail.count(), 1);
    bool logged = false;
    for (const QByteArray& message : m_log.Messages())
        logged = logged || message.startsWith("Load Create  folder fail, error code:[");
    EXPECT_TRUE(logged);
}

TEST_F(InstallRunTest, AnUnreachableServerSendsOneFailure)
{
    m_engine.m_strServerAddr = "http://127.0.0.1:1";
    m_engine.m_pDownloader->SetTimings({1000, 10});
    EXPECT_EQ(m_engine.Load(), -1);
    EXPECT_EQ(m_fail.count(), 1);
    EXPECT_TRUE(m_log.Has(3, "<app>No need to update."));
}

// The layout marker that cannot be written (a package holds a folder of its name) fails the run
// before start.ini names the version, with a log line and the failure signal.
TEST_F(InstallRunTest, AMarkerThatCannotBeWrittenFailsWithASignal)
{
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
