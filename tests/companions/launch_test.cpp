// The launcher: the version start.ini names starts with the launcher's arguments in its own
// folder; each way it cannot start is told in a message box.
#include "companions/launcherrun.h"

#include "tests/companions/companiontree.h"
#include "tests/ui/boxanswers.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Polls for up to 200 times 50 ms, ten seconds, because the client runs on as a process of its own
// after the launcher has returned. The size is tested and not the existence, since the client
// creates the file before it writes to it; a missing file has size 0 as well. A new QFileInfo each
// round avoids a cached size.
QByteArray WaitForStart(const QString& record)
{
    for (int i = 0; i < 200 && QFileInfo(record).size() == 0; ++i)
        QTest::qWait(50);
    return ReadFile(record);
}

} // namespace

TEST(Launcher, StartsTheNamedVersionInItsFolderWithTheArgumentsPassedOn)
{
    CompanionTree tree;
    tree.AddVersion("1.0");
    tree.AddVersion("2.0");
    tree.SetLaunched("2.0");
    // An answer is ready for the failure box, though the last check of the test expects that no
    // box was shown.
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    // Each argument is one that is easily lost on the way: -style is an option QApplication takes
    // for itself, and the others hold a blank, characters outside ASCII and quotation marks.
    const QStringList arguments{"-style", "fusion", "a b", "行情", "\"quoted\""};
    EXPECT_EQ(RunLauncher(tree.Root(), arguments), 0);
    const QByteArray started = WaitForStart(tree.Version("2.0") + "/started.txt");
    const QStringList lines = QString::fromUtf8(started).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // The first line is the client's working folder. Canonical paths are compared because the
    // temporary folder may be reached through a link and so be spelled in two ways.
    EXPECT_EQ(QFileInfo(lines.first()).canonicalFilePath(), QFileInfo(tree.Version("2.0")).canonicalFilePath());
    EXPECT_EQ(lines.mid(1), arguments);
    EXPECT_FALSE(QFile::exists(tree.Version("1.0") + "/started.txt"));
    EXPECT_TRUE(answers.Kinds().isEmpty());
}

// A self-update ended between moving the running updater aside and renaming the new one in
// leaves no RUZuroRuzaza.exe; the launcher finishes the swap before the client, which starts the
// updater, runs. Each row: the files the updater folder holds, the updater the folder holds then.
struct StoppedSwap
{
    const char* name;
    // File name and content, written into the updater folder before the launcher runs. The content
    // tells afterwards which file ended up under the updater's name.
    std::vector<std::pair<const char*, const char*>> files;
    const char* expectedUpdater; // nullptr: none
};

// GoogleTest finds this overload through the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const StoppedSwap& row, std::ostream* out)
{
    *out << row.name;
}

class LauncherAfterAStoppedSwap : public ::testing::TestWithParam<StoppedSwap>
{
};

TEST_P(LauncherAfterAStoppedSwap, LeavesAnUpdaterUnderItsName)
{
    CompanionTree tree;
    tree.AddVersion("1.0");
    tree.SetLaunched("1.0");
    // AddVersion creates this folder empty, so the row's files are all it holds.
    const QString updaterFolder = tree.Version("1.0") + "/RUZuroRuzazaDir";
    for (const auto& file : GetParam().files)
        WriteFile(updaterFolder + "/" + file.first, file.second);
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    EXPECT_EQ(RunLauncher(tree.Root(), {}), 0);
    // The client has to start in every row, also where there is no updater to put back.
    EXPECT_FALSE(WaitForStart(tree.Version("1.0") + "/started.txt").isEmpty());
    if (GetParam().expectedUpdater == nullptr)
        EXPECT_FALSE(QFileInfo::exists(updaterFolder + "/RUZuroRuzaza.exe"));
    else
        EXPECT_EQ(ReadFile(updaterFolder + "/RUZuroRuzaza.exe"), QByteArray(GetParam().expectedUpdater));
}

// With both leftovers present the new file wins, so 2.0 takes the name; with the old one alone,
// 1.9 gets its name back. When the name is already taken, the unfinished "part" must not replace
// it, and with no files at all none may appear.
INSTANTIATE_TEST_SUITE_P(
    EachState, LauncherAfterAStoppedSwap,
    ::testing::Values(
        StoppedSwap{"between_the_renames", {{"RUZuroRuzaza_Old.exe", "updater 1.9"}, {"RUZuroRuzaza.exe_tmp", "updater 2.0"}}, "updater 2.0"},
        StoppedSwap{"only_the_previous_updater", {{"RUZuroRuzaza_Old.exe", "updater 1.9"}}, "updater 1.9"},
        StoppedSwap{"a_finished_swap_is_left_alone",
                    {{"RUZuroRuzaza_Old.exe", "updater 1.9"}, {"RUZuroRuzaza.exe", "updater 2.0"}, {"RUZuroRuzaza.exe_tmp", "part"}},
                    "updater 2.0"},
        StoppedSwap{"no_updater_at_all", {}, nullptr}),
    [](const ::testing::TestParamInfo<StoppedSwap>& row) { return std::string(row.param.name); });

struct LaunchFailure
{
    const char* name;
    QByteArray startIni; // empty: no start.ini
    // False overwrites the client of 2.0 with plain text, so the file is there but cannot be run.
    bool bClientIsProgram;
    // A part of the message in UTF-8, looked for anywhere in the text.
    const char* expected;
};

void PrintTo(const LaunchFailure& row, std::ostream* out)
{
    *out << row.name;
}

class LauncherFailure : public ::testing::TestWithParam<LaunchFailure>
{
};

TEST_P(LauncherFailure, IsToldInAMessageBox)
{
    CompanionTree tree;
    tree.AddVersion("2.0");
    // 3.0 exists without a client and 4.0 is never created; the rows name both and expect the same
    // kind of message.
    tree.AddVersion("3.0", false);
    if (!GetParam().bClientIsProgram)
        WriteFile(tree.Version("2.0") + "/TLClient.exe", "not a program");
    // Nothing else in this test writes start.ini, so a row with an empty text runs without the
    // file.
    if (!GetParam().startIni.isEmpty())
        WriteFile(tree.Root() + "/start.ini", GetParam().startIni);
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    EXPECT_EQ(RunLauncher(tree.Root(), {}), 1);
    ASSERT_EQ(answers.Kinds(), QStringList({"changeInstallPath"}));
    EXPECT_TRUE(answers.Messages().first().contains(QString::fromUtf8(GetParam().expected)))
        << answers.Messages().first().toStdString();
}

// The version ".." would lead from the root to its parent folder; it has to be refused with the
// message for a version that is not named at all.
INSTANTIATE_TEST_SUITE_P(
    EachCause, LauncherFailure,
    ::testing::Values(
        LaunchFailure{"no_start_ini", "", true, "缺少启动配置 start.ini"},
        LaunchFailure{"no_version", "[path]\r\nname=TLClient.exe\r\n", true, "未指明版本"},
        LaunchFailure{"version_climbs_out", "[path]\r\nver=..\r\n", true, "未指明版本"},
        LaunchFailure{"version_without_client", "[path]\r\nver=3.0\r\nname=TLClient.exe\r\n", true,
                      "版本 3.0 中没有客户端程序"},
        LaunchFailure{"missing_version_folder", "[path]\r\nver=4.0\r\n", true, "版本 4.0 中没有客户端程序"},
        LaunchFailure{"client_does_not_start", "[path]\r\nver=2.0\r\nname=TLClient.exe\r\n", false, "客户端程序无法启动"}),
    [](const ::testing::TestParamInfo<LaunchFailure>& row) { return std::string(row.param.name); });
