/*
 * Checks how the engine keeps the root's launcher and start.ini in step with the version folder in
 * use. RefreshStartCfg works from the client folder and writes to its parent; SaveStartCfg works
 * from m_strNewVersionDir and writes either to that folder's parent after an update or to the
 * chosen install path. Each test lays out files, sets the mode and folders, makes one call and
 * reads the results back from disk.
 */
#include "engine/talvoupdateimp.h"

#include "common/testsupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A missing file or key gives an empty string. The codec must be set before the first read, or
// non-ASCII names come back garbled.
QString IniValue(const QString& path, const QString& key)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(key).toString();
}

class StartConfigTest : public ::testing::Test
{
protected:
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QTemporaryDir m_tmp;
    CTalvoUpdateImp m_engine;
};

} // namespace

TEST_F(StartConfigTest, RefreshPointsTheLauncherAtTheRunningClientFolder)
{
    // The folder's last component becomes path/ver, and its parent is the root that gets updated.
    const QString client = Root() + "/TLClient_NewDirConstructure";
    WriteFile(client + "/Start.exe", "launcher v2");
    WriteFile(client + "/Start.exe.manifest", "<assembly/>");
    WriteFile(Root() + "/Start.exe", "launcher v1");
    // The root key is chosen to be fragile: QSettings treats backslashes as escapes and a comma as
    // a list separator, so rewriting the file through it would change these bytes. The raw
    // comparison at the end would reveal that.
    WriteFile(Root() + "/start.ini", "[StartMenu]\nname=我的终端\n[path]\nver=old\nroot=D:\\Mirabo\\data, x\n");
    m_engine.SetClientDir(client);

    m_engine.RefreshStartCfg();
    EXPECT_EQ(ReadFile(Root() + "/Start.exe"), "launcher v2");
    EXPECT_EQ(ReadFile(Root() + "/Start.exe.manifest"), "<assembly/>");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/ver"), "TLClient_NewDirConstructure");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/name"), "TLClient.exe");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "StartMenu/name"), "我的终端");
    EXPECT_TRUE(ReadFile(Root() + "/start.ini").contains("root=D:\\Mirabo\\data, x\n")) << "a vendor's key keeps its bytes";
}

TEST_F(StartConfigTest, AClientFolderWithoutLauncherLeavesTheRootsLauncher)
{
    const QString client = Root() + "/TLClient_NewDirConstructure";
    QDir().mkpath(client);
    WriteFile(Root() + "/Start.exe", "launcher v1");
    m_engine.SetClientDir(client);
    m_engine.RefreshStartCfg();
    EXPECT_EQ(ReadFile(Root() + "/Start.exe"), "launcher v1");
    EXPECT_FALSE(QFile::exists(Root() + "/Start.exe_bak"));
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/ver"), "TLClient_NewDirConstructure");
}

TEST_F(StartConfigTest, SaveAfterAnUpdateWritesTheRootOfTheNewVersion)
{
    m_engine.SetUpdateMode(true);
    // The parent becomes the place to write and "3.2.1" the recorded version.
    m_engine.m_strNewVersionDir = Root() + "/3.2.1";
    WriteFile(m_engine.m_strNewVersionDir + "/Start.exe", "launcher v3");
    WriteFile(m_engine.m_strNewVersionDir + "/Start.exe.manifest", "m3");
    QSignalSpy progress(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS);

    EXPECT_EQ(m_engine.SaveStartCfg(), 0);
    EXPECT_EQ(ReadFile(Root() + "/Start.exe"), "launcher v3");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/ver"), "3.2.1");
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 80);
}

TEST_F(StartConfigTest, SaveAfterAnInstallWritesIntoTheChosenFolder)
{
    m_engine.SetUpdateMode(false);
    // Deliberately outside the install path: its last component still supplies the version "1.0",
    // but nothing may be written to its parent.
    m_engine.m_strNewVersionDir = m_tmp.path() + "/elsewhere/1.0";
    m_engine.SetInstallPath(Root());
    WriteFile(Root() + "/start.ini", "[StartMenu]\nname=Mirabo\n");
    EXPECT_EQ(m_engine.SaveStartCfg(), 0);
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/ver"), "1.0");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "path/name"), "TLClient.exe");
    EXPECT_EQ(IniValue(Root() + "/start.ini", "StartMenu/name"), "Mirabo");
    EXPECT_FALSE(QFile::exists(m_tmp.path() + "/elsewhere/start.ini"));
}
