// The rollback: which version it goes back to, and the whole run from the question to the
// started client, with the client of the version left still running.
#include "companions/rollback.h"
#include "companions/rollbackrun.h"

#include "common/userfolders.h"
#include "platform/privateprofile.h"
#include "platform/registry.h"
#include "platform/shelllinks.h"
#include "platform/uninstallentries.h"
#include "tests/companions/companiontree.h"
#include "tests/ui/boxanswers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PlanCase
{
    const char* name;
    // From the oldest to the newest: SetRecords stamps them with rising seconds in this order. A
    // folder is created for each of them.
    QStringList records;
    const char* launched;
    QStringList incomplete; // version folders without the layout marker
    // Version folders that have the marker but no client program.
    QStringList withoutClient;
    const char* expected;   // empty: no earlier version
};

void PrintTo(const PlanCase& row, std::ostream* out)
{
    *out << row.name;
}

class RollbackPlanTest : public ::testing::TestWithParam<PlanCase>
{
};

// The process id keeps the links and uninstall entries of test programs running side by side
// apart. The name stays the same within one process, so TearDown finds what the test created.
QString UniqueProduct()
{
    return QStringLiteral("MiraboRollback%1").arg(QCoreApplication::applicationPid());
}

// Reads the file anew on each call, so it shows what the run has written to disk.
QString StartIniVersion(const CompanionTree& tree)
{
    CIniReader start;
    start.Load(tree.Root() + "/start.ini");
    return start.Value("path", "ver");
}

} // namespace

TEST_P(RollbackPlanTest, GoesBackToTheLatestCompleteVersionRecordedBefore)
{
    const PlanCase& c = GetParam();
    CompanionTree tree;
    // Folders come from the records alone, so a launched version that is not recorded, such as 3.0
    // in one row, has no folder.
    for (const QString& version : c.records)
        tree.AddVersion(version, !c.withoutClient.contains(version), !c.incomplete.contains(version));
    tree.SetRecords(c.records);
    tree.SetLaunched(c.launched);
    const RollbackPlan plan = PlanRollback(tree.Root());
    // The version left is reported even when there is none to go back to.
    EXPECT_EQ(plan.strFrom, QString(c.launched));
    EXPECT_EQ(plan.strTo, QString(c.expected));
}

// In incomplete_versions_are_passed_over the way back from 2.0 meets 1.5 without its marker, then
// 1.0 without its client, and ends at 0.9. A launched version that is missing from the records has
// no place to go back from, so the result is empty although 1.0 and 2.0 are complete.
INSTANTIATE_TEST_SUITE_P(
    Records, RollbackPlanTest,
    ::testing::Values(PlanCase{"one_back", {"1.0", "2.0"}, "2.0", {}, {}, "1.0"},
                      PlanCase{"nothing_before_the_first", {"1.0", "2.0"}, "1.0", {}, {}, ""},
                      PlanCase{"a_later_version_is_no_way_back", {"1.0", "2.0", "3.0"}, "2.0", {}, {}, "1.0"},
                      PlanCase{"incomplete_versions_are_passed_over", {"0.9", "1.0", "1.5", "2.0"}, "2.0", {"1.5"},
                               {"1.0"}, "0.9"},
                      PlanCase{"set_aside_copies_are_passed_over", {"1.0", "2.0", "2.0_old"}, "2.0", {}, {}, "1.0"},
                      PlanCase{"an_unrecorded_version_has_no_way_back", {"1.0", "2.0"}, "3.0", {}, {}, ""},
                      PlanCase{"no_records", {}, "2.0", {}, {}, ""}),
    [](const ::testing::TestParamInfo<PlanCase>& row) { return std::string(row.param.name); });

class RollbackRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The product name goes into start.ini, from where the run takes it for the links and the
        // uninstall entry.
        m_tree.LayOutTwoVersions(UniqueProduct());
    }
    // On Windows the links are the test prefix's own: they go with the entry.
    void TearDown() override
    {
        // Runs after every test of the fixture, also after those that end before an entry or a
        // link is made.
        platform::RemoveUninstallEntry(UniqueProduct());
        const QString startMenu = platform::StartMenuProgramsFolder() + "/Mirabo/";
        for (const QString& link : {platform::DesktopFolder() + "/" + UniqueProduct() + ".lnk",
                                    startMenu + UniqueProduct() + ".lnk", startMenu + "UnInstall" + UniqueProduct() + ".lnk"})
            platform::RemoveShellLink(link);
    }
    // Members are destroyed in reverse order, so the tree ends its clients and removes its folder
    // before m_userFolders goes.
    UserFolders m_userFolders;
    CompanionTree m_tree;
};

TEST_F(RollbackRunTest, EndsTheClientSwitchesToTheEarlierVersionAndStartsIt)
{
    QProcess* running = m_tree.StartClient("2.0");
    ASSERT_EQ(running->state(), QProcess::Running);
    BoxAnswers answers({{"isQuitDialog", "quitdlg"}, {"changeInstallPath", "confirm"}});
    EXPECT_EQ(RunRollback(m_tree.Root()), 0);
    // The question alone may appear; the answer prepared for the message box stays unused when the
    // run succeeds.
    EXPECT_EQ(answers.Kinds(), QStringList({"isQuitDialog"}));
    running->waitForFinished(5000); // it would wait two minutes of its own accord
    EXPECT_EQ(running->state(), QProcess::NotRunning) << "ended by the rollback";
    EXPECT_EQ(StartIniVersion(m_tree), "1.0");
    // The earlier version's client starts as a separate process, so its record may come after
    // RunRollback has returned. The loop allows it ten seconds.
    for (int i = 0; i < 200 && !QFileInfo::exists(m_tree.Version("1.0") + "/started.txt"); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(m_tree.Version("1.0") + "/started.txt"));
    // The version left stays, recorded, with the user's data.
    EXPECT_EQ(testsupport::ReadFile(m_tree.Version("2.0") + "/trader.ini"), "[account]\r\nlast=2.0\r\n");
    CIniReader records;
    records.Load(m_tree.Root() + "/VersionRecord.ini");
    // One value for each record: going back neither removes the record of 2.0 nor adds a new one
    // for 1.0.
    EXPECT_EQ(records.AllValues().size(), 2);
    // The links and the uninstall entry now name the earlier version's programs.
    EXPECT_EQ(QDir::fromNativeSeparators(platform::ShellLinkTarget(m_tree.Root() + "/TLRollback.lnk")),
              m_tree.Version("1.0") + "/RUZuroRuzazaDir/TLRollback.exe");
    EXPECT_EQ(QDir::fromNativeSeparators(platform::ShellLinkTarget(m_tree.Root() + "/TLUnInstall.lnk")),
              m_tree.Version("1.0") + "/RUZuroRuzazaDir/TLUnInstall.exe");
    // The settings object is a temporary that lives to the end of this statement, so the value is
    // copied out here.
    const QString uninstall = platform::OpenUninstallEntry(UniqueProduct())->value("UninstallString").toString();
    // Written out, the expected text has two backslashes after 1.0 and one before the program, so
    // this exact spelling is checked.
    EXPECT_TRUE(uninstall.contains("1.0\\\\RUZuroRuzazaDir\\TLUnInstall.exe")) << uninstall.toStdString();
}

TEST_F(RollbackRunTest, AnsweringNoChangesNothing)
{
    QProcess* running = m_tree.StartClient("2.0");
    BoxAnswers answers({{"isQuitDialog", "cancel"}});
    EXPECT_EQ(RunRollback(m_tree.Root()), 1);
    EXPECT_EQ(answers.Kinds(), QStringList({"isQuitDialog"}));
    EXPECT_EQ(StartIniVersion(m_tree), "2.0");
    EXPECT_EQ(running->state(), QProcess::Running);
    // The tree is laid out without this link, so its absence shows that the run stopped before it
    // touched the links.
    EXPECT_FALSE(QFile::exists(m_tree.Root() + "/TLRollback.lnk"));
}

TEST_F(RollbackRunTest, WithoutAnEarlierVersionItSaysSoAndChangesNothing)
{
    // Replaces the start.ini from SetUp: 1.0 is now the launched version and the first one
    // recorded.
    m_tree.SetLaunched("1.0", UniqueProduct());
    QProcess* running = m_tree.StartClient("1.0");
    BoxAnswers answers({{"isQuitDialog", "quitdlg"}, {"changeInstallPath", "confirm"}});
    EXPECT_EQ(RunRollback(m_tree.Root()), 1);
    // The question has an answer ready but is never asked, so the search for an earlier version
    // comes before it and the running client is left alone.
    ASSERT_EQ(answers.Kinds(), QStringList({"changeInstallPath"}));
    EXPECT_TRUE(answers.Messages().first().contains(QString::fromUtf8("版本 1.0 之前没有可以回退的版本")));
    EXPECT_EQ(StartIniVersion(m_tree), "1.0");
    EXPECT_EQ(running->state(), QProcess::Running);
}
