// The uninstaller: what it removes, what it tells, a second run, files held open, and the copy
// it runs from.
#include "companions/uninstall.h"
#include "companions/uninstallrun.h"

#include "common/userfolders.h"
#include "engine/talvoupdateimp.h"
#include "platform/shelllinks.h"
#include "platform/uninstallentries.h"
#include "tests/companions/companiontree.h"
#include "tests/ui/boxanswers.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The prefix differs from the one in the rollback tests, so entries and links of the two groups
// cannot meet even under the same process id.
QString UniqueProduct()
{
    return QStringLiteral("MiraboUninstall%1").arg(QCoreApplication::applicationPid());
}

// An installed 1.0 and 2.0 with the links and the uninstall entry an update leaves.
class UninstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree.LayOutTwoVersions(UniqueProduct());
        // The launcher and the log lie outside the version folders, so removing the versions alone
        // would not empty the root.
        WriteFile(m_tree.Root() + "/TLClient.exe", "launcher");
        WriteFile(m_tree.Root() + "/DownUpdateLog/RUZuroRuzaza_20240101.log", "log");
        CTalvoUpdateImp engine;
        engine.SetProductName(UniqueProduct());
        // The engine itself makes the entry and the links, under the product name set just before.
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(engine.SwitchToInstalledVersion(m_tree.Version("2.0")));
        ASSERT_TRUE(platform::UninstallEntryExists(UniqueProduct()));
        ASSERT_TRUE(platform::ShellLinkExists(DesktopLink()));
    }
    // On Windows the links are the test prefix's own: what a test leaves goes with the entry.
    void TearDown() override
    {
        platform::RemoveUninstallEntry(UniqueProduct());
        // These are removed by name and not by what the test did, so a failed uninstall leaves
        // nothing behind for later tests.
        QStringList links = StartMenuLinks();
        links << DesktopLink();
        for (const QString& link : links)
            platform::RemoveShellLink(link);
    }

    QString DesktopLink() const { return platform::DesktopFolder() + "/" + UniqueProduct() + ".lnk"; }
    QStringList StartMenuLinks() const
    {
        const QString folder = platform::StartMenuProgramsFolder() + "/Mirabo/";
        return {folder + UniqueProduct() + ".lnk", folder + "UnInstall" + UniqueProduct() + ".lnk"};
    }
    // Checks all the traces an installation has: the root, the uninstall entry, the desktop link
    // and the two start-menu links.
    void ExpectNothingLeft() const
    {
        EXPECT_FALSE(QFileInfo::exists(m_tree.Root()));
        EXPECT_FALSE(platform::UninstallEntryExists(UniqueProduct()));
        EXPECT_FALSE(platform::ShellLinkExists(DesktopLink()));
        for (const QString& link : StartMenuLinks())
            EXPECT_FALSE(platform::ShellLinkExists(link)) << link.toStdString();
    }
    // With the root given on the command line the uninstaller does not ask first: the tests that
    // use this see message boxes but no question.
    QStringList Arguments() const { return {"--root", QDir::toNativeSeparators(m_tree.Root())}; }

    UserFolders m_userFolders;
    CompanionTree m_tree;
};

} // namespace

TEST_F(UninstallTest, RemovesLinksEntryAndRootAndASecondRunFindsNothing)
{
    QProcess* running = m_tree.StartClient("2.0");
    // Makes sure that a client really holds the folder in use; otherwise its end below would prove
    // nothing.
    ASSERT_EQ(running->state(), QProcess::Running);
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    EXPECT_EQ(RunUninstaller(m_tree.Version("2.0") + "/RUZuroRuzazaDir", Arguments()), 0);
    running->waitForFinished(5000); // it would wait two minutes of its own accord
    EXPECT_EQ(running->state(), QProcess::NotRunning) << "ended by the uninstaller";
    ExpectNothingLeft();
    // The same call again, with neither the program folder nor the root left on disk. It fails
    // with a message instead of reporting a second success.
    EXPECT_EQ(RunUninstaller(m_tree.Version("2.0") + "/RUZuroRuzazaDir", Arguments()), 1);
    ASSERT_EQ(answers.Kinds(), QStringList({"changeInstallPath", "changeInstallPath"}));
    EXPECT_EQ(answers.Messages().at(0), UniqueProduct() + QString::fromUtf8(" 已卸载。"));
    // Just the beginning is compared, as more text may follow it.
    EXPECT_TRUE(answers.Messages().at(1).startsWith(QString::fromUtf8("没有需要卸载的 Mirabo。")));
}

// Started from the installation it asks first; 否 leaves everything in place.
TEST_F(UninstallTest, AnsweringNoRemovesNothing)
{
    BoxAnswers answers({{"isQuitDialog", "cancel"}});
    // The empty argument list is what brings the question, and an answer of no gives the result 1.
    EXPECT_EQ(RunUninstaller(m_tree.Version("2.0") + "/RUZuroRuzazaDir", {}), 1);
    EXPECT_EQ(answers.Kinds(), QStringList({"isQuitDialog"}));
    EXPECT_TRUE(QFileInfo::exists(m_tree.Root() + "/start.ini"));
    EXPECT_TRUE(platform::UninstallEntryExists(UniqueProduct()));
    EXPECT_TRUE(platform::ShellLinkExists(DesktopLink()));
}

// A folder that is no installation (no start.ini) is never removed, whatever the command line.
TEST_F(UninstallTest, AFolderWithoutStartIniIsNotRemoved)
{
    QTemporaryDir other;
    WriteFile(other.path() + "/keep.txt", "the user's");
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    // The folder is passed both as the program's own and as the root, so neither way of naming it
    // may lead to its removal.
    EXPECT_EQ(RunUninstaller(other.path(), {"--root", other.path()}), 1);
    EXPECT_EQ(ReadFile(other.path() + "/keep.txt"), "the user's");
}

TEST_F(UninstallTest, AFileHeldOpenIsScheduledForTheRestartAndTold)
{
    QFile held(m_tree.Version("2.0") + "/quote.dll");
    // The file stays open until the end of the test. Qt opens files on Windows without sharing
    // them for deletion, so there it cannot be deleted meanwhile.
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("in use");
    held.flush();
    BoxAnswers answers({{"changeInstallPath", "confirm"}});
    // A file left for the restart still counts as success; the message alone tells of it.
    EXPECT_EQ(RunUninstaller(m_tree.Version("2.0") + "/RUZuroRuzazaDir", Arguments()), 0);
    ASSERT_EQ(answers.Messages().size(), 1);
    EXPECT_FALSE(platform::UninstallEntryExists(UniqueProduct()));
    // One held file must not stop the rest: the other version goes, and so does start.ini, without
    // which the folder no longer counts as an installation.
    EXPECT_FALSE(QFileInfo::exists(m_tree.Version("1.0")));
    EXPECT_FALSE(QFileInfo::exists(m_tree.Root() + "/start.ini"));
#ifdef Q_OS_WIN
    // The file, its folder and the root wait for the restart.
    EXPECT_TRUE(QFileInfo::exists(held.fileName()));
    // The message counts files alone: the folder of 2.0 and the root also wait for the restart,
    // yet the number is 1.
    EXPECT_EQ(answers.Messages().first(), UniqueProduct() + QString::fromUtf8(" 已卸载，1 个文件重启后删除。"));
#else
    // Here an open file is removed at once.
    EXPECT_FALSE(QFileInfo::exists(m_tree.Root()));
    EXPECT_EQ(answers.Messages().first(), UniqueProduct() + QString::fromUtf8(" 已卸载。"));
#endif
}

TEST(UninstallCopy, TakesTheProgramItsDllsAndPluginFolders)
{
    QTemporaryDir installed;
    WriteFile(installed.path() + "/TLUnInstall.exe", "uninstaller");
    WriteFile(installed.path() + "/Qt5Core.dll", "qt");
    WriteFile(installed.path() + "/platforms/qwindows.dll", "platform");
    WriteFile(installed.path() + "/RUZuroRuzaza.exe", "the updater stays");
    // The copy lets the uninstaller run from outside the folder it removes, so it needs the DLLs
    // and plugins beside it to start.
    const QString copy = CopyProgramToTemporaryFolder(installed.path() + "/TLUnInstall.exe");
    ASSERT_FALSE(copy.isEmpty());
    const QString folder = QFileInfo(copy).absolutePath();
    // The name begins with a fixed prefix and is not compared whole.
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("TLUnInstall-"));
    EXPECT_EQ(ReadFile(copy), "uninstaller");
    EXPECT_EQ(ReadFile(folder + "/Qt5Core.dll"), "qt");
    EXPECT_EQ(ReadFile(folder + "/platforms/qwindows.dll"), "platform");
    // Of the programs just the one asked for is copied.
    EXPECT_FALSE(QFileInfo::exists(folder + "/RUZuroRuzaza.exe"));
    // The copy lies outside the installed folder, whose QTemporaryDir would not remove it, so the
    // test does so itself.
    QDir(folder).removeRecursively();
}
