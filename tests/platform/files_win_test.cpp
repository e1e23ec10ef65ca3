// Read-only files on Windows: flushed, copied over and replaced like any other, and keeping the
// attribute where they stay.
#include "platform/files.h"

#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Native separators and the wide-character call let paths with non-ASCII names through. A missing
// file gives INVALID_FILE_ATTRIBUTES.
DWORD Attributes(const QString& path)
{
    return ::GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
}

bool IsReadOnly(const QString& path)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first comparison a missing file
    // would count as read-only.
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Adds the flag to the attributes the file already has, so the others stay. The file must exist.
bool MakeReadOnly(const QString& path)
{
    return ::SetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                Attributes(path) | FILE_ATTRIBUTE_READONLY) != 0;
}

} // namespace

// Windows flushes only through a handle opened for writing, which the read-only attribute forbids.
// The attribute is therefore checked after each call, to show that flushing one file or a whole
// tree leaves it set.
TEST(FilesOnWindows, AReadOnlyFileIsFlushedAndStaysReadOnly)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/tree/user/trader.ini";
    ASSERT_TRUE(WriteFile(file, "[account]\r\n"));
    ASSERT_TRUE(MakeReadOnly(file));
    EXPECT_TRUE(platform::FlushFile(file));
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_TRUE(platform::SyncTree(tmp.path() + "/tree"));
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_FALSE(platform::FlushFile(tmp.path() + "/tree/missing"));
}

// The system refuses to replace or overwrite a read-only file by itself.
TEST(FilesOnWindows, AReadOnlyTargetIsReplacedAndOverwritten)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/TLClient.exe";
    const QString fresh = tmp.path() + "/TLClient.exe_tmp";
    ASSERT_TRUE(WriteFile(target, "old"));
    ASSERT_TRUE(MakeReadOnly(target));
    ASSERT_TRUE(WriteFile(fresh, "new"));
    int error = -1;
    EXPECT_TRUE(platform::ReplacePath(fresh, target, &error)) << "error " << error;
    EXPECT_EQ(ReadFile(target), "new");
    // The attribute belonged to the replaced file and must not pass to the new one.
    EXPECT_FALSE(IsReadOnly(target)) << "the new file keeps its own attributes";
    // The source is moved, not copied, so its old name is gone.
    EXPECT_FALSE(QFile::exists(fresh));

    // The replacement left a writable target, so it has to be marked again before the overwrite is
    // tried.
    ASSERT_TRUE(MakeReadOnly(target));
    const QString source = tmp.path() + "/source.dll";
    ASSERT_TRUE(WriteFile(source, "copied"));
    EXPECT_TRUE(platform::CopyFileContent(source, target, &error)) << "error " << error;
    EXPECT_EQ(ReadFile(target), "copied");
}

// A replacement that fails leaves the target as it was, attribute included.
TEST(FilesOnWindows, AFailedReplacementKeepsTheReadOnlyTarget)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/start.ini";
    ASSERT_TRUE(WriteFile(target, "old"));
    ASSERT_TRUE(MakeReadOnly(target));
    // Starts at 0 so that a nonzero value afterwards can only come from the failed call.
    int error = 0;
    // The source does not exist, so the replacement cannot succeed, whatever was done to the
    // target's attribute on the way.
    EXPECT_FALSE(platform::ReplacePath(tmp.path() + "/missing_tmp", target, &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_TRUE(IsReadOnly(target));
}
