// Shell links on Windows are .lnk files of the shell's link object.
#include "platform/shelllinks.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace {

// A failing ASSERT leaves only this helper, not the test that called it. The callers do nothing
// after the call, so no check runs on a half-made link.
void ExpectLinkResolves(const QString& folder)
{
    const QString target = folder + "/TLClient.exe";
    // The callers pass a folder that does not exist yet, so WriteFile has to make it along with
    // the file.
    ASSERT_TRUE(WriteFile(target, "client"));
    const QString link = folder + "/Mirabo.lnk";
    ASSERT_TRUE(platform::CreateShellLink(target, link));
    EXPECT_TRUE(platform::ShellLinkExists(link));
    // target is written with forward slashes, so the path read from the link must come back in
    // that form.
    EXPECT_EQ(platform::ShellLinkTarget(link), target);
    // Qt reads .lnk files with its own code: the same target.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
}

} // namespace

TEST(ShellLinksOnWindows, ALinkResolvesToItsTarget)
{
    QTemporaryDir tmp;
    ExpectLinkResolves(tmp.path() + "/Mirabo Client");
}

TEST(ShellLinksOnWindows, ALinkInAChineseFolderResolvesToItsTarget)
{
    QTemporaryDir tmp;
    ExpectLinkResolves(tmp.path() + "/客户端 文件夹");
}

TEST(ShellLinksOnWindows, ALinkIsAFileOfItsOwn)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/TLRollback.exe";
    const QString link = tmp.path() + "/TLRollback.lnk";
    ASSERT_TRUE(WriteFile(target, "rollback"));
    ASSERT_TRUE(platform::CreateShellLink(target, link));
    // An existing link is never overwritten; the call reports false instead.
    EXPECT_FALSE(platform::CreateShellLink(target, link)) << "something is there already";

    ASSERT_TRUE(QFile::remove(target));
    EXPECT_TRUE(platform::ShellLinkExists(link)) << "a link whose target is gone is still there";
    // The target is put back so that the check after the removal can tell that only the link went.
    ASSERT_TRUE(WriteFile(target, "rollback"));
    EXPECT_TRUE(platform::RemoveShellLink(link));
    EXPECT_FALSE(platform::ShellLinkExists(link));
    EXPECT_TRUE(QFileInfo::exists(target)) << "removing the link leaves its target";
    // Removing a link that is already gone reports false.
    EXPECT_FALSE(platform::RemoveShellLink(link));
    EXPECT_FALSE(platform::ShellLinkExists(tmp.path())) << "a folder is no link";
    EXPECT_TRUE(platform::ShellLinkTarget(tmp.path() + "/missing.lnk").isEmpty());
}

TEST(ShellLinksOnWindows, DesktopAndStartMenuAreTheUsersKnownFolders)
{
    const QString desktop = platform::DesktopFolder();
    const QString programs = platform::StartMenuProgramsFolder();
    ASSERT_FALSE(desktop.isEmpty());
    ASSERT_FALSE(programs.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(desktop));
    // The folder comes back with Qt's forward slashes, so callers can append "/name" to it.
    EXPECT_FALSE(desktop.contains(QLatin1Char('\\')));
    // Qt asks the shell the same question on its own.
    EXPECT_EQ(desktop.toLower(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toLower());
    // On Windows, Qt's ApplicationsLocation is the user's Programs folder in the Start menu. Lower
    // case on both sides keeps a difference in spelling from counting.
    EXPECT_EQ(programs.toLower(), QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toLower());
}
