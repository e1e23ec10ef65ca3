/*
 * Checks two ways the engine makes room for new content: CopyFile, which replaces one file with
 * another, and CreateNewFolderIfNameExisted, which moves an existing folder aside by renaming it.
 * The tests build a small tree in a temporary folder, call the engine on it, and then compare the
 * return value, the files left on disk and, in several cases, the captured log lines. Log texts
 * are matched word for word, so rewording a message in the engine breaks these tests.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "platform/errortext.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class BackupCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { m_engine.m_pLog = m_log.Log(); }
    QString Path(const QString& name) const { return m_tmp.path() + "/" + name; }
    // Paths are relative to the temporary folder and folders themselves are not listed, so one
    // comparison with the expected list also catches a stray "_tmp" or "_bak" file.
    QStringList Files() const { return testsupport::ListFilesBelow(m_tmp.path()); }

    QTemporaryDir m_tmp;
    LogCapture m_log;
    // Declared last so that it is destroyed first, while the log it points to still exists.
    CTalvoUpdateImp m_engine;
};

} // namespace

TEST_F(BackupCopyTest, ReplacesAnExistingFileAndLeavesNoBackup)
{
    WriteFile(Path("new/trader.cfg"), "new content");
    // The old text has 26 bytes and the new one 11: writing over the old file without truncating
    // it would leave a tail that the content check catches.
    WriteFile(Path("trader.cfg"), "old content that is longer");
    QFile::setPermissions(Path("new/trader.cfg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(m_engine.CopyFile(Path("new/trader.cfg"), Path("trader.cfg")));
    EXPECT_EQ(ReadFile(Path("trader.cfg")), "new content");
    EXPECT_EQ(ReadFile(Path("new/trader.cfg")), "new content");
    EXPECT_TRUE(QFileInfo(Path("trader.cfg")).isExecutable()) << "the copy keeps the permission bits";
    EXPECT_EQ(Files(), QStringList({"new/trader.cfg", "trader.cfg"}));
    EXPECT_TRUE(m_log.Has(3, "CopyFile newName[trader.cfg_tmp]"));
    EXPECT_TRUE(m_log.Has(3, ("CopyFile dstPath exists[" + Path("trader.cfg") + "],Rename[" + Path("trader.cfg_tmp") +
                              "]").toLocal8Bit()));
}

TEST_F(BackupCopyTest, CopiesToANewDestinationWithoutBackupLines)
{
    WriteFile(Path("a.ini"), "A");
    EXPECT_TRUE(m_engine.CopyFile(Path("a.ini"), Path("b.ini")));
    EXPECT_EQ(ReadFile(Path("b.ini")), "A");
    // The two lines expected in the test above are therefore logged only when the target already
    // exists.
    EXPECT_EQ(m_log.Messages(), QList<QByteArray>());
}

// The new content is written beside the target and renamed over it: whatever an earlier,
// interrupted copy left (a set-aside "_bak", a half-written temporary file) stands in nobody's
// way, and a copy that fails leaves the target as it was.
TEST_F(BackupCopyTest, LeftoversOfEarlierCopiesDoNotBlockTheReplacement)
{
    struct Case
    {
        const char* leftover;
    };
    for (const Case& c : {Case{"dst.dat_bak"}, Case{"dst.dat_tmp"}}) {
        SCOPED_TRACE(c.leftover);
        WriteFile(Path("src.dat"), "new");
        WriteFile(Path("dst.dat"), "old");
        WriteFile(Path(c.leftover), "from an earlier failure");
        EXPECT_TRUE(m_engine.CopyFile(Path("src.dat"), Path("dst.dat")));
        EXPECT_EQ(ReadFile(Path("dst.dat")), "new");
        EXPECT_FALSE(QFile::exists(Path("dst.dat_tmp")));
        // A "_bak" leftover may outlive the copy, so it is removed here and the next pass starts
        // with its own leftover only.
        QFile::remove(Path(c.leftover));
    }
}

TEST_F(BackupCopyTest, MissingSourceLeavesTheTargetAsItIs)
{
    WriteFile(Path("dst.dat"), "old");
    EXPECT_FALSE(m_engine.CopyFile(Path("missing.dat"), Path("dst.dat")));
    EXPECT_EQ(ReadFile(Path("dst.dat")), "old");
    EXPECT_EQ(Files(), QStringList({"dst.dat"}));
    const QList<QByteArray> messages = m_log.Messages();
    // Stops the test here when nothing was logged, because last() must not be called on an empty
    // list.
    ASSERT_FALSE(messages.isEmpty());
#ifdef _WIN32
    // The message ends with the system's own error text, so the expected code has to be in the
    // numbering of the platform.
    const int notFound = 2; // ERROR_FILE_NOT_FOUND
#else
    const int notFound = ENOENT;
#endif
    EXPECT_EQ(messages.last(), ("<error>CopyFile Move file from " + Path("missing.dat") + " to " + Path("dst.dat") +
                                " fail. " + platform::ErrorText(notFound))
                                   .toLocal8Bit());
}

TEST_F(BackupCopyTest, FolderAtTheDestinationStaysInPlace)
{
    WriteFile(Path("src/plugins/a.dll"), "a");
    WriteFile(Path("dst/plugins/a.dll"), "installed");
    EXPECT_FALSE(m_engine.CopyFile(Path("src/plugins"), Path("dst/plugins")));
    EXPECT_EQ(ReadFile(Path("dst/plugins/a.dll")), "installed");
    EXPECT_FALSE(QFile::exists(Path("dst/plugins_bak")));
}

TEST_F(BackupCopyTest, SetAsideShiftsTheWholeOldChain)
{
    // Each marker holds the original name of its folder, so its content shows after the renames
    // where the folder came from.
    for (const char* name : {"v2", "v2_old", "v2_old_old"})
        WriteFile(Path(name) + "/marker", name);
    EXPECT_TRUE(m_engine.CreateNewFolderIfNameExisted(Path("v2")));
    // Each folder gains one "_old": v2 becomes v2_old, and v2_old_old becomes v2_old_old_old. No
    // generation is overwritten or dropped.
    EXPECT_EQ(Files(), QStringList({"v2_old/marker", "v2_old_old/marker", "v2_old_old_old/marker"}));
    EXPECT_EQ(ReadFile(Path("v2_old/marker")), "v2");
    EXPECT_EQ(ReadFile(Path("v2_old_old/marker")), "v2_old");
    EXPECT_EQ(ReadFile(Path("v2_old_old_old/marker")), "v2_old_old");
}

TEST_F(BackupCopyTest, SetAsideLeavesFilesAndMissingFoldersAlone)
{
    WriteFile(Path("plain"), "a file, not a folder");
    // Having nothing to set aside counts as success: true means the call did not fail, not that a
    // folder was moved.
    EXPECT_TRUE(m_engine.CreateNewFolderIfNameExisted(Path("plain")));
    EXPECT_TRUE(m_engine.CreateNewFolderIfNameExisted(Path("absent")));
    EXPECT_EQ(Files(), QStringList({"plain"}));
}

TEST_F(BackupCopyTest, FailedSetAsideIsReported)
{
    // A file named like the set-aside folder is not moved on, and the rename onto it fails.
    WriteFile(Path("v3/file"), "x");
    WriteFile(Path("v3_old"), "a file in the way");
    EXPECT_FALSE(m_engine.CreateNewFolderIfNameExisted(Path("v3")));
    EXPECT_EQ(Files(), QStringList({"v3/file", "v3_old"}));
    const QList<QByteArray> messages = m_log.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.last(), "CreateNewFolderIfNameExisted Rename tmp folder fail, error code:[17]");
}
