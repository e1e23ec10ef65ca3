/*
 * Exercises the engine's file helpers on small trees: copying a file or folder without a backup,
 * unpacking archives on the way, listing folders, and carrying over or deleting the special
 * folders of the old layout. CopyFileDirectly and CopyDirectory return 0 even in the cases here
 * where nothing was copied, so the tests look at the disk and the log instead of relying on the
 * result. The fixture only sets paths; a test that needs a folder creates it itself.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "support/talvozipper.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_pZipper = new CTalvoZipper;
        m_engine.m_strClientDir = m_root + "/client";
        m_engine.m_strNewVersionDir = m_root + "/2.0";
    }
    QTemporaryDir m_tmp;
    // Initialised from m_tmp, so it has to stay declared after it.
    QString m_root = m_tmp.path() + "/Mirabo";
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

} // namespace

TEST_F(FileHelpersTest, CopyFileDirectlyReplacesWithoutBackup)
{
    WriteFile(m_root + "/a/x.dll", "new");
    WriteFile(m_root + "/b/x.dll", "old");
    EXPECT_EQ(m_engine.CopyFileDirectly(m_root + "/a/x.dll", m_root + "/b/x.dll"), 0);
    EXPECT_EQ(ReadFile(m_root + "/b/x.dll"), "new");
    // Neither a "_bak" nor a "_tmp" file is left beside the target.
    EXPECT_EQ(ListFilesBelow(m_root + "/b"), QStringList({"x.dll"}));
    EXPECT_TRUE(m_log.Has(4, ("<debug>Start to move file from [" + m_root + "/a/x.dll] to [" + m_root + "/b/x.dll]")
                                 .toLocal8Bit()));
}

TEST_F(FileHelpersTest, CopyFileDirectlyOntoAnUndeletableTargetKeepsItAndStillSucceeds)
{
    WriteFile(m_root + "/a/x.dll", "new");
    // A folder with content cannot be removed as a file, which makes the removal of the old target
    // fail.
    WriteFile(m_root + "/b/x.dll/inside", "a folder stands where the file should go");
    // The result is 0 although the target was not replaced; the level 1 log line is the only sign
    // of it, so callers cannot take 0 as proof of a copy.
    EXPECT_EQ(m_engine.CopyFileDirectly(m_root + "/a/x.dll", m_root + "/b/x.dll"), 0);
    EXPECT_EQ(ReadFile(m_root + "/b/x.dll/inside"), "a folder stands where the file should go");
    EXPECT_TRUE(m_log.Has(1, ("CopyFileDirectly removes file fail. path[" + m_root + "/b/x.dll]").toLocal8Bit()));
}

TEST_F(FileHelpersTest, CopyFileDirectlyUnpacksArchivesInPlace)
{
    ASSERT_TRUE(testsupport::MakeZip(m_root + "/src/plugins.zip", {{"plugins/quote.dll", "q"}, {"top.txt", "t"}}));
    const QString before = QDir::currentPath();
    QDir().mkpath(m_root + "/dst");
    EXPECT_EQ(m_engine.CopyFileDirectly(m_root + "/src/plugins.zip", m_root + "/dst/plugins.zip"), 0);
    // Only the content arrives: the archive itself is not left in the destination, and its inner
    // folders are kept.
    EXPECT_EQ(ListFilesBelow(m_root + "/dst"), QStringList({"plugins/quote.dll", "top.txt"}));
    EXPECT_TRUE(QFile::exists(m_root + "/src/plugins.zip")) << "the source stays";
    // The current directory belongs to the whole process, so a change left behind by unpacking
    // would redirect relative paths everywhere else.
    EXPECT_EQ(QDir::currentPath(), before);

    // ".zip" in the middle of a folder name counts too.
    ASSERT_TRUE(testsupport::MakeZip(m_root + "/src/data.bin", {{"inner.txt", "i"}}));
    QDir().mkpath(m_root + "/dst/v.zip.d");
    // Neither the source path nor the file name contains ".zip" here; the destination folder
    // v.zip.d alone triggers the unpacking. The content lands directly in that folder and data.bin
    // does not remain.
    m_engine.CopyFileDirectly(m_root + "/src/data.bin", m_root + "/dst/v.zip.d/data.bin");
    EXPECT_EQ(ListFilesBelow(m_root + "/dst/v.zip.d"), QStringList({"inner.txt"}));
}

TEST_F(FileHelpersTest, AFileThatOnlyLooksLikeAnArchiveIsKept)
{
    WriteFile(m_root + "/src/notes.zip.txt", "plain text, not an archive");
    QDir().mkpath(m_root + "/dst");
    const QString before = QDir::currentPath();
    // The name contains ".zip", yet the content cannot be unpacked, so the copied file has to
    // survive the failed attempt. The current directory must be the same afterwards on this path
    // too.
    m_engine.CopyFileDirectly(m_root + "/src/notes.zip.txt", m_root + "/dst/notes.zip.txt");
    EXPECT_EQ(ReadFile(m_root + "/dst/notes.zip.txt"), "plain text, not an archive");
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(FileHelpersTest, CopyDirectoryReplacesTheWholeDestination)
{
    WriteFile(m_root + "/new/plugins/a.dll", "a2");
    WriteFile(m_root + "/new/plugins/sub/b.dll", "b2");
    // An archive inside a copied folder is unpacked as well: blue.qss ends up beside a.dll, and
    // skins.zip is missing from the result.
    ASSERT_TRUE(testsupport::MakeZip(m_root + "/new/plugins/skins.zip", {{"blue.qss", "blue"}}));
    WriteFile(m_root + "/old/plugins/a.dll", "a1");
    WriteFile(m_root + "/old/plugins/only-old.dll", "gone afterwards");
    EXPECT_EQ(m_engine.CopyDirectory(m_root + "/new/plugins", m_root + "/old/plugins"), 0);
    // The old destination is removed before copying, not merged: only-old.dll is gone. Anything
    // that must survive has to be saved by the caller beforehand.
    EXPECT_EQ(ListFilesBelow(m_root + "/old/plugins"), QStringList({"a.dll", "blue.qss", "sub/b.dll"}));
    EXPECT_EQ(ReadFile(m_root + "/old/plugins/a.dll"), "a2");
    EXPECT_TRUE(m_log.Has(3, ("start to removeRecursively.path[" + m_root + "/old/plugins]").toLocal8Bit()));
}

TEST_F(FileHelpersTest, CopyDirectoryWithoutTheDestinationsParentCopiesNothing)
{
    WriteFile(m_root + "/new/a.dll", "a");
    // Only the last folder of the destination path would be created, not its missing parents. The
    // failure shows in the log, while the result is still 0.
    EXPECT_EQ(m_engine.CopyDirectory(m_root + "/new", m_root + "/missing/parent/dst"), 0);
    EXPECT_FALSE(QFile::exists(m_root + "/missing"));
    EXPECT_TRUE(m_log.Has(1, "<error> create fail"));
}

TEST_F(FileHelpersTest, ListingsArePreOrderAndRelativeToTheClientFolder)
{
    const QString client = m_engine.m_strClientDir;
    WriteFile(client + "/a.ini", "");
    WriteFile(client + "/style/blue/x.qss", "");
    std::vector<std::string> flat;
    m_engine.ListFolder(client, flat);
    std::vector<std::string> deep;
    m_engine.ListFolderRecursive(client, deep);
    std::vector<QString> relative;
    m_engine.ListRelativePaths(client, relative);

    // The flat listing stops at a.ini and style; the two deep ones add style/blue and
    // style/blue/x.qss, which makes four. Folders count as entries too.
    ASSERT_EQ(flat.size(), 2u);
    ASSERT_EQ(deep.size(), 4u);
    ASSERT_EQ(relative.size(), 4u);
    QStringList relativeList(relative.begin(), relative.end());
    // Each folder comes just before its content.
    EXPECT_EQ(relativeList.indexOf("/style") + 1, relativeList.indexOf("/style/blue"));
    // Only the order along one branch is fixed. Whether /a.ini comes before or after the style
    // branch is left open.
    EXPECT_EQ(relativeList.indexOf("/style/blue") + 1, relativeList.indexOf("/style/blue/x.qss"));
    EXPECT_TRUE(relativeList.contains("/a.ini"));
    // Unlike ListRelativePaths, ListFolderRecursive gives full paths.
    for (const std::string& path : deep)
        EXPECT_TRUE(QString::fromStdString(path).startsWith(client + "/"));
}

TEST_F(FileHelpersTest, ListingsWalkLinkedFoldersOnce)
{
    const QString client = m_engine.m_strClientDir;
    WriteFile(m_root + "/elsewhere/skins/blue.qss", "");
    QDir().mkpath(client);
    ASSERT_TRUE(QFile::link(m_root + "/elsewhere", client + "/style"));
    // Closes a loop: client/style leads to elsewhere, and back-to-client leads to the client
    // folder again. The link is listed but not entered a second time, otherwise the walk would go
    // round and round.
    ASSERT_TRUE(QFile::link(client, m_root + "/elsewhere/back-to-client"));
    std::vector<QString> relative;
    m_engine.ListRelativePaths(client, relative);
    QStringList list(relative.begin(), relative.end());
    // Sorted because the order of siblings is not part of what is checked here.
    list.sort();
    EXPECT_EQ(list, QStringList({"/style", "/style/back-to-client", "/style/skins", "/style/skins/blue.qss"}));
}

TEST_F(FileHelpersTest, SpecialFoldersOfTheOldLayoutAreCarriedAndDeleted)
{
    WriteFile(m_root + "/无权限/TLClient.exe.manifest", "manifest");
    WriteFile(m_root + "/替换_模拟盘/TLClient_Demo.exe", "demo");
    WriteFile(m_root + "/trader/x.cfg", "");
    WriteFile(m_root + "/TLClientRemain.exe", "old client");
    QDir().mkpath(m_engine.m_strNewVersionDir);
    // Has to run before deleteSpecialDir, which removes the very folders copied here.
    EXPECT_EQ(m_engine.copySpecialDir(), 0);
    EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/无权限/TLClient.exe.manifest"), "manifest");
    EXPECT_EQ(ReadFile(m_engine.m_strNewVersionDir + "/替换_模拟盘/TLClient_Demo.exe"), "demo");

    EXPECT_EQ(m_engine.deleteSpecialDir(), 0);
    // The copies under 2.0 survive the deletion. The trader folder is deleted without having been
    // carried over, and TLClientRemain.exe goes as well.
    EXPECT_EQ(ListFilesBelow(m_root), QStringList({"2.0/无权限/TLClient.exe.manifest", "2.0/替换_模拟盘/TLClient_Demo.exe"}));
    EXPECT_TRUE(m_log.Has(1, ("deleteSpecialFile:[" + m_root + "/TLClientRemain.exe]").toLocal8Bit()));
}

TEST_F(FileHelpersTest, DeletingSpecialFoldersOfACleanRootLogsEveryName)
{
    QDir().mkpath(m_engine.m_strNewVersionDir);
    EXPECT_EQ(m_engine.deleteSpecialDir(), 0);
    int lines = 0;
    for (const QByteArray& message : m_log.Messages())
        lines += message.startsWith("deleteSpecial") ? 1 : 0;
    // A line is logged for each name on the list even when nothing of that name exists, so adding
    // or removing a special name changes this count. The prefix matches folder and file lines
    // alike.
    EXPECT_EQ(lines, 7);
    EXPECT_TRUE(QFileInfo(m_engine.m_strNewVersionDir).isDir());
}
