// Processes on Windows: the Tool Help snapshot with full image paths, and the forced end.
#include "app/processcontrol.h"
#include "platform/process.h"

#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::RunningCopy;
using testsupport::SleeperBinary;

namespace {

// The result points into the caller's vector and is valid only while that vector lives unchanged.
// It is null when no entry has the pid.
const platform::ProcessEntry* FindPid(const std::vector<platform::ProcessEntry>& entries, int pid)
{
    for (const platform::ProcessEntry& entry : entries)
        if (entry.nPid == pid)
            return &entry;
    return nullptr;
}

} // namespace

TEST(ProcessesOnWindows, TheSnapshotNamesEachImageWithItsFullPath)
{
    QTemporaryDir tmp;
    RunningCopy client(SleeperBinary(), tmp.path() + "/client", "TLClient.exe");
    ASSERT_TRUE(client.Started());
    const std::vector<platform::ProcessEntry> entries = platform::SnapshotProcesses();
    const platform::ProcessEntry* entry = FindPid(entries, client.Pid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->strExeName, "TLClient.exe");
    // strImagePath holds bytes in the local code page, with backslashes. Both sides are lowered
    // because Windows paths do not differ by case.
    EXPECT_EQ(QString::fromLocal8Bit(entry->strImagePath).toLower(),
              QDir::toNativeSeparators(client.ImagePath()).toLower());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.nPid < b.nPid; }));
}

TEST(ProcessesOnWindows, AProcessFoundByItsImagePathIsEnded)
{
    QTemporaryDir tmp;
    RunningCopy client(SleeperBinary(), tmp.path() + "/client", "TLClient.exe");
    // Both copies have the same file name, so only the folder can tell them apart.
    RunningCopy elsewhere(SleeperBinary(), tmp.path() + "/other", "TLClient.exe");
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(elsewhere.Started());
    int counter = 0;
    const int pid = FindProcessByPath(QDir::toNativeSeparators(tmp.path() + "/client"), "TLClient.exe", &counter);
    ASSERT_EQ(pid, client.Pid());

    // The call does not wait for the end, so the test waits up to ten seconds before it reads the
    // exit code and searches again. Searching at once could still find the dying process.
    platform::KillProcessNoWait(pid);
    int exitCode = 0;
    EXPECT_TRUE(client.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 1) << "ended as TASKKILL /F ends it";
    EXPECT_EQ(FindProcessByPath(QDir::toNativeSeparators(tmp.path() + "/client"), "TLClient.exe", &counter), 0)
        << "no such process any more";
    // This wait is meant to run out: 200 ms without an exit count as still running.
    EXPECT_FALSE(elsewhere.WaitForExit(200, nullptr)) << "the copy in the other folder runs on";
}

TEST(ProcessesOnWindows, EndingNoProcessDoesNothing)
{
    // A search that finds nothing gives 0, so 0 has to be harmless here.
    platform::KillProcessNoWait(0);
    platform::KillProcessNoWait(-5);
    SUCCEED() << "returns without effect";
}
