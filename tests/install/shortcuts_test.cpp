// The root's launcher and the user's shortcuts after a version has been installed.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/userfolders.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Where the link at linkPath points; empty when it is not a link.
QString LinkTarget(const QString& linkPath)
{
    // A link counts as one even when its target does not exist, so a dangling link still yields
    // the path it was given. The tests depend on this, since they never create the updater
    // programs the links lead to.
    return QFileInfo(linkPath).isSymLink() ? QFileInfo(linkPath).symLinkTarget() : QString();
}

// Sorted names of what a folder holds, so a test can compare them with an exact list and notice a
// leftover or an extra link.
QStringList Entries(const QString& folder)
{
    // QDir::System matters on Unix: Qt counts a broken symbolic link as a system entry, and
    // without the flag dangling links would be missing from the list.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// Runs a real engine against temporary folders. Members are built in this order and destroyed in
// reverse, so the log outlives the engine that keeps a pointer to it. The root folder is called
// "Mirabo Client" while the product is "Mirabo", so a link name wrongly taken from the folder
// shows up, and the space in the path gets exercised too.
class ShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test writes links unless
        // Qt's standard locations are the ones m_user describes.
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), m_user.Desktop());
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation), m_user.StartMenu());
        m_engine.m_pLog = m_log.Log();
        m_engine.SetProductName("Mirabo");
        UseVersion("2.0");
    }
    // Sets only the path. No version folder is created, so links into it dangle unless a test
    // writes the files.
    void UseVersion(const QString& version) { m_engine.m_strNewVersionDir = Root() + "/" + version; }
    QString Root() const { return m_tmp.path() + "/Mirabo Client"; }
    QString Updater(const QString& version, const QString& program) const
    {
        return Root() + "/" + version + "/RUZuroRuzazaDir/" + program;
    }

    UserFolders m_user;
    QTemporaryDir m_tmp;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

} // namespace

// With both an old and a new launcher in the root, Start.exe takes the name TLClient.exe, its
// manifest moves along with it, and the desktop link uses the final name.
TEST_F(ShortcutsTest, TheNewLauncherBecomesTLClientAndTheLinksPointIntoTheVersion)
{
    WriteFile(Root() + "/Start.exe", "launcher 2");
    WriteFile(Root() + "/Start.exe.manifest", "manifest 2");
    WriteFile(Root() + "/TLClient.exe", "launcher 1");
    WriteFile(Root() + "/TLClient.exe.manifest", "manifest 1");
    // The spy has to be connected before the call, because it records only signals emitted
    // afterwards.
    QSignalSpy progress(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS);

    EXPECT_EQ(m_engine.GenerateShortcut(), 0);
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher 2");
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe.manifest"), "manifest 2");
    EXPECT_FALSE(QFileInfo::exists(Root() + "/Start.exe"));
    EXPECT_FALSE(QFileInfo::exists(Root() + "/Start.exe.manifest"));
    EXPECT_EQ(LinkTarget(m_user.Desktop() + "/Mirabo.lnk"), Root() + "/TLClient.exe");
    EXPECT_EQ(LinkTarget(Root() + "/TLRollback.lnk"), Updater("2.0", "TLRollback.exe"));
    EXPECT_EQ(LinkTarget(Root() + "/TLUnInstall.lnk"), Updater("2.0", "TLUnInstall.exe"));
    // Must stop the test on failure: the next line reads the first recorded signal, which would
    // not exist if the count were 0.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 90);
}

// A link stays a link of its own when what it pointed to is gone (the previous version folder
// was removed): it is still replaced, never duplicated or left pointing at the old place.
TEST_F(ShortcutsTest, ALaterUpdateReplacesTheLinksAlsoWhenTheirTargetsAreGone)
{
    WriteFile(Root() + "/Start.exe", "launcher 1");
    UseVersion("1.0");
    m_engine.GenerateShortcut();
    // QFile::link does not overwrite an existing entry, so the link from the first run has to go
    // before a dangling one can take its place.
    QFile::remove(m_user.Desktop() + "/Mirabo.lnk");
    QFile::link("/nonexistent/old/TLClient.exe", m_user.Desktop() + "/Mirabo.lnk");
    // Confirms the premise: the root's rollback link from the first run already points at nothing.
    ASSERT_FALSE(QFileInfo::exists(Updater("1.0", "TLRollback.exe")));

    // The first run renamed Start.exe to TLClient.exe, so the second update needs a new one.
    WriteFile(Root() + "/Start.exe", "launcher 2");
    UseVersion("2.0");
    EXPECT_EQ(m_engine.GenerateShortcut(), 0);
    EXPECT_EQ(Entries(m_user.Desktop()), QStringList{"Mirabo.lnk"});
    EXPECT_EQ(LinkTarget(m_user.Desktop() + "/Mirabo.lnk"), Root() + "/TLClient.exe");
    EXPECT_EQ(LinkTarget(Root() + "/TLRollback.lnk"), Updater("2.0", "TLRollback.exe"));
    EXPECT_EQ(LinkTarget(Root() + "/TLUnInstall.lnk"), Updater("2.0", "TLUnInstall.exe"));
    // The exact list also proves that Start.exe is gone and that each link exists once.
    EXPECT_EQ(Entries(Root()), QStringList({"TLClient.exe", "TLRollback.lnk", "TLUnInstall.lnk"}));
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher 2");
}

// Without a Start.exe to take its place the root keeps the launcher it has.
TEST_F(ShortcutsTest, WithoutANewLauncherTheRootKeepsItsTLClient)
{
    // No Start.exe is written, so there is nothing to rename. The call still succeeds and the
    // desktop link is made for the launcher already there.
    WriteFile(Root() + "/TLClient.exe", "launcher 1");
    WriteFile(Root() + "/TLClient.exe.manifest", "manifest 1");
    EXPECT_EQ(m_engine.GenerateShortcut(), 0);
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher 1");
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe.manifest"), "manifest 1");
    EXPECT_EQ(LinkTarget(m_user.Desktop() + "/Mirabo.lnk"), Root() + "/TLClient.exe");
}

// Failing to rename is not an error for the caller: the result stays 0, Start.exe keeps its
// content and name, and the desktop link follows it there instead of pointing at the blocked
// TLClient.exe.
TEST_F(ShortcutsTest, ALauncherThatCannotBeRenamedIsLinkedUnderItsOwnName)
{
    WriteFile(Root() + "/Start.exe", "launcher 2");
    QDir().mkpath(Root() + "/TLClient.exe/in the way"); // a folder that cannot be removed
    EXPECT_EQ(m_engine.GenerateShortcut(), 0);
    EXPECT_EQ(ReadFile(Root() + "/Start.exe"), "launcher 2");
    EXPECT_EQ(LinkTarget(m_user.Desktop() + "/Mirabo.lnk"), Root() + "/Start.exe");
}

// Checks both modes in one fixture. The mode decides which start.ini receives the shortcut name,
// while the start menu folder is "Mirabo" for either product name; only the link files carry the
// name itself.
TEST_F(ShortcutsTest, TheStartMenuFolderHoldsTheClientAndUninstallShortcuts)
{
    struct Case
    {
        bool bUpdateMode;
        QString strName;
    };
    for (const Case& c : {Case{true, "Mirabo"}, Case{false, "我的终端"}}) {
        SCOPED_TRACE(c.strName.toStdString());
        const QString chosen = m_tmp.path() + "/chosen";
        // An update uses the start.ini in the root above the version folder, an installation the
        // one in the folder the user chose.
        const QString startIni = (c.bUpdateMode ? Root() : chosen) + "/start.ini";
        // The existing path/ver entry is there to show later that writing StartMenu/name leaves
        // other keys alone.
        WriteFile(startIni, "[path]\nver=2.0\n");
        m_engine.SetUpdateMode(c.bUpdateMode);
        m_engine.SetInstallPath(chosen);
        m_engine.SetProductName(c.strName);
        const QString folder = m_user.StartMenu() + "/Mirabo";
        const QString clientLink = folder + "/" + c.strName + ".lnk";
        QDir().mkpath(folder);
        // A stale link under the same name has to be replaced, not kept and not joined by a second
        // one.
        QFile::link("/somewhere/else", clientLink);

        m_engine.CreateStartMenuShortcuts(Root() + "/TLClient.exe");
        QStringList expected{c.strName + ".lnk", "UnInstall" + c.strName + ".lnk"};
        // The order depends on the name: "Mirabo.lnk" sorts before "UnInstallMirabo.lnk", but
        // "UnInstall我的终端.lnk" sorts before "我的终端.lnk".
        expected.sort();
        EXPECT_EQ(Entries(folder), expected);
        EXPECT_EQ(LinkTarget(clientLink), Root() + "/TLClient.exe");
        EXPECT_EQ(LinkTarget(folder + "/UnInstall" + c.strName + ".lnk"), Updater("2.0", "TLUnInstall.exe"));
        EXPECT_TRUE(m_log.Has(1, "shortcut:[" + clientLink.toLocal8Bit() + "]"));
        EXPECT_TRUE(m_log.Has(1, "strUnInstall:[" + Updater("2.0", "TLUnInstall.exe").toLocal8Bit() + "]"));
        QSettings ini(startIni, QSettings::IniFormat);
        // Without the codec Qt 5 would read the UTF-8 bytes as Latin-1 and the Chinese name would
        // not compare equal.
        ini.setIniCodec("UTF-8");
        EXPECT_EQ(ini.value("StartMenu/name").toString(), c.strName);
        EXPECT_EQ(ini.value("path/ver").toString(), "2.0");
        // Both cases share this folder, so the first one's links would otherwise appear in the
        // second one's list.
        QDir(folder).removeRecursively();
    }
}

// The assertion at the start fixes the premise: not even the start menu folder exists, so two
// levels have to be made before the link can be.
TEST_F(ShortcutsTest, AMissingStartMenuIsCreatedWithItsParents)
{
    ASSERT_FALSE(QFileInfo::exists(m_user.StartMenu()));
    m_engine.SetUpdateMode(true);
    m_engine.CreateStartMenuShortcuts(Root() + "/TLClient.exe");
    EXPECT_EQ(LinkTarget(m_user.StartMenu() + "/Mirabo/Mirabo.lnk"), Root() + "/TLClient.exe");
}

// A product name becomes part of a file name, so one with path separators could place a link
// outside its folder. The expected result is the fallback name "Mirabo" in both places.
TEST_F(ShortcutsTest, ANameThatIsNoFileNameKeepsTheLinksInTheirFolders)
{
    for (const QString& name : {QString("../../escaped"), QString(""), QString("a/b")}) {
        SCOPED_TRACE(name.toStdString());
        m_engine.SetProductName(name);
        // The desktop and start menu links come from different methods, so both are run with each
        // name.
        m_engine.GenerateShortcut();
        m_engine.CreateStartMenuShortcuts(Root() + "/TLClient.exe");
        EXPECT_TRUE(QFileInfo(m_user.Desktop() + "/Mirabo.lnk").isSymLink());
        EXPECT_TRUE(QFileInfo(m_user.StartMenu() + "/Mirabo/Mirabo.lnk").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(m_user.Home() + "/escaped.lnk"));
        EXPECT_FALSE(QFileInfo(m_tmp.path() + "/escaped.lnk").isSymLink());
    }
}
