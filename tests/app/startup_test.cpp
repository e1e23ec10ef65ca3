// Starts the real updater, copied into temporary installation trees, next to copies of a
// sleeping program that stand in for the client and for an old updater.
#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::RunningCopy;
using testsupport::SleeperBinary;
using testsupport::UpdaterBinary;
using testsupport::WaitUntil;

namespace {

constexpr int kSettleMs = 3000; // a running updater that stays up this long has not given up
constexpr int kExitWaitMs = 20000;

class StartupTest : public ::testing::Test
{
protected:
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString AppDir() const { return Root() + "/RUZuroRuzazaDir"; }
    // Marks the client folder as new-layout, so that an updater in update mode stays in it
    // instead of converting the tree and restarting from the converted copy.
    void MarkNewLayout() const
    {
        testsupport::WriteFile(Root() + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    }

    // Lets a freshly started updater finish its start-up; false when it ended meanwhile.
    static bool KeepsRunning(const RunningCopy& updater)
    {
        return !WaitUntil([&] { return !updater.IsRunning(); }, kSettleMs);
    }

    // An installer that has passed its start-up checks initialises its engine, which removes an
    // old layout's updater folder beside the client folder: a sign that can be waited for.
    bool PassesStartChecks(const RunningCopy& installer)
    {
        const QString leftover = m_tmp.path() + "/RUZuroRuzazaDir";
        if (!QDir().mkpath(leftover))
            return false;
        return WaitUntil([&] { return !QFile::exists(leftover) || !installer.IsRunning(); }, kExitWaitMs) &&
               installer.IsRunning();
    }

    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(StartupTest, KillsTheClientOfItsOwnTreeButNotAnotherOne)
{
    MarkNewLayout();
    RunningCopy client(SleeperBinary(), Root(), "TLClient.exe");
    RunningCopy foreign(SleeperBinary(), m_tmp.path() + "/OtherTree", "TLClient.exe");
    RunningCopy oldUpdater(SleeperBinary(), m_tmp.path() + "/anywhere", "TalvoUpdate.exe");
    ASSERT_TRUE(client.Started() && foreign.Started() && oldUpdater.Started());

    RunningCopy updater(UpdaterBinary(), AppDir(), "RUZuroRuzaza.exe");
    ASSERT_TRUE(updater.Started());
    EXPECT_TRUE(WaitUntil([&] { return !client.IsRunning(); }, kExitWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return !oldUpdater.IsRunning(); }, kExitWaitMs));
    EXPECT_TRUE(KeepsRunning(updater)) << "update mode goes on after the kill";
    EXPECT_TRUE(foreign.IsRunning());
}

TEST_F(StartupTest, KillsAClientRunningFromTheUpdatersOwnFolder)
{
    RunningCopy client(SleeperBinary(), AppDir(), "TLClient.exe");
    ASSERT_TRUE(client.Started());
    RunningCopy updater(UpdaterBinary(), AppDir(), "RUZuroRuzaza.exe");
    EXPECT_TRUE(WaitUntil([&] { return !client.IsRunning(); }, kExitWaitMs));
}

TEST_F(StartupTest, SecondInstallerFromTheSameFolderEndsSilently)
{
    RunningCopy first(UpdaterBinary(), AppDir(), "RUZuroRuzaza.exe");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(PassesStartChecks(first));

    QProcess second;
    second.start(first.ImagePath(), QStringList());
    ASSERT_TRUE(second.waitForFinished(kExitWaitMs)) << "the second copy must end by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(first.IsRunning());
}

TEST_F(StartupTest, InstallersFromDifferentFoldersBothRun)
{
    RunningCopy first(UpdaterBinary(), AppDir(), "RUZuroRuzaza.exe");
    ASSERT_TRUE(PassesStartChecks(first));
    RunningCopy other(UpdaterBinary(), m_tmp.path() + "/Second/RUZuroRuzazaDir", "RUZuroRuzaza.exe");
    EXPECT_TRUE(PassesStartChecks(other));
    EXPECT_TRUE(KeepsRunning(other));
    EXPECT_TRUE(first.IsRunning());
}

TEST_F(StartupTest, SecondUpdaterInUpdateModeIsNotPrevented)
{
    ASSERT_TRUE(testsupport::WriteFile(Root() + "/TLClient.exe", "installed client"));
    MarkNewLayout();
    RunningCopy first(UpdaterBinary(), AppDir(), "RUZuroRuzaza.exe");
    ASSERT_TRUE(KeepsRunning(first));

    QProcess second;
    second.start(first.ImagePath(), QStringList());
    ASSERT_TRUE(second.waitForStarted(5000));
    EXPECT_FALSE(second.waitForFinished(kSettleMs)) << "the second updater keeps running";
    second.kill();
    second.waitForFinished(5000);
    EXPECT_TRUE(first.IsRunning());
}
