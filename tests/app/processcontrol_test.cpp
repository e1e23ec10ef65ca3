/*
 * Checks process lookup by name and by folder, and killing, against real processes: copies of a
 * sleeping program started under the wanted names in temporary folders. The lookups report a miss
 * differently, by name with -1 and by path with 0. The path lookup also reports a count through
 * its last argument.
 */
#include "app/processcontrol.h"

#include "common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::RunningCopy;
using testsupport::SleeperBinary;
using testsupport::WaitUntil;

TEST(ProcessLookup, ByNameFindsARunningCopyAndMissesUnknownNames)
{
    QTemporaryDir tmp;
    RunningCopy client(SleeperBinary(), tmp.path() + "/a", "TLClient.exe");
    ASSERT_TRUE(client.Started());
    EXPECT_NE(FindProcessByName("TLClient.exe"), -1);
    EXPECT_EQ(FindProcessByName("NoSuchProgramAnywhere.exe"), -1);
    // Names are compared whole and case-sensitively.
    EXPECT_EQ(FindProcessByName("tlclient.exe"), -1);
}

TEST(ProcessLookup, ByPathMatchesOnlyTheGivenFolder)
{
    // Declared first and so destroyed last: the copies started from this folder go out of scope
    // before it is deleted.
    QTemporaryDir tmp;
    RunningCopy inFolder(SleeperBinary(), tmp.path() + "/client", "TLClient.exe");
    RunningCopy elsewhere(SleeperBinary(), tmp.path() + "/other", "TLClient.exe");
    ASSERT_TRUE(inFolder.Started() && elsewhere.Started());

    int counter = 0;
    EXPECT_EQ(FindProcessByPath(tmp.path() + "/client", "TLClient.exe", &counter), inFolder.Pid());
    EXPECT_EQ(FindProcessByPath(tmp.path() + "/other", "TLClient.exe", &counter), elsewhere.Pid());
    EXPECT_EQ(FindProcessByPath(tmp.path() + "/nobody", "TLClient.exe", &counter), 0);
    // A trailing slash is enough to miss, although it names the same directory.
    EXPECT_EQ(FindProcessByPath(tmp.path() + "/client/", "TLClient.exe", &counter), 0);
    EXPECT_EQ(counter, 0) << "only the updater's name is counted";
}

TEST(ProcessLookup, UpdaterNameReturnsTheSecondCopyFromOneFolder)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/RUZuroRuzazaDir";
    RunningCopy first(SleeperBinary(), folder, "RUZuroRuzaza.exe");
    ASSERT_TRUE(first.Started());

    int counter = 0;
    // A single copy is counted but not returned; a pid is expected only once the count reaches 2.
    EXPECT_EQ(FindProcessByPath(folder, "RUZuroRuzaza.exe", &counter), 0);
    EXPECT_EQ(counter, 1);

    // A second process of the same image (started from the same file).
    QProcess second;
    second.start(first.ImagePath(), QStringList());
    ASSERT_TRUE(second.waitForStarted(5000));
    // Without this reset, a lookup that adds to the counter would end at 3.
    counter = 0;
    const int found = FindProcessByPath(folder, "RUZuroRuzaza.exe", &counter);
    EXPECT_EQ(counter, 2);
    // Either pid will do, as the order in which the two processes are found is not fixed.
    EXPECT_TRUE(found == first.Pid() || found == static_cast<int>(second.processId()));
    second.kill();
    second.waitForFinished(5000);
}

TEST(ProcessLookup, KillStopsTheProcessWithoutWaiting)
{
    QTemporaryDir tmp;
    RunningCopy victim(SleeperBinary(), tmp.path(), "TalvoUpdate.exe");
    ASSERT_TRUE(victim.Started());
    KillProcess(victim.Pid());
    EXPECT_TRUE(WaitUntil([&] { return !victim.IsRunning(); }, 5000));
}
