// The flush of a new version folder before start.ini names it.
#include "engine/versionflush.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace testsupport;

TEST(VersionFlush, FlushesATreeOfFilesAndFolders)
{
    QTemporaryDir tmp;
    const QString version = tmp.path() + "/2.0";
    for (const char* relative : {"TLClient.exe", "RUZuroRuzazaDir/RUZuroRuzaza.exe", "data/a/b/deep.bin",
                                 "data/.hidden", "empty/"}) {
        const QString path = version + "/" + relative;
        if (path.endsWith('/'))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()) && WriteFile(path, relative));
    }
    QString firstFailed;
    EXPECT_EQ(versionflush::FlushFolderTree(version, &firstFailed), 0);
    EXPECT_TRUE(firstFailed.isEmpty()) << firstFailed.toStdString();
}

TEST(VersionFlush, AMissingFolderIsOneFailure)
{
    QTemporaryDir tmp;
    QString firstFailed;
    EXPECT_EQ(versionflush::FlushFolderTree(tmp.path() + "/absent", &firstFailed), 1);
    EXPECT_EQ(firstFailed, tmp.path() + "/absent");
}

#ifndef _WIN32
// What is neither a file nor a folder is not opened: a pipe would block the flush for ever, and
// a link would lead the flush out of the folder (here into a folder holding a pipe).
TEST(VersionFlush, LeavesPipesAndLinksAlone)
{
    QTemporaryDir tmp;
    const QString version = tmp.path() + "/2.0";
    const QString outside = tmp.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(version + "/data") && QDir().mkpath(outside));
    ASSERT_TRUE(WriteFile(version + "/data/file.bin", "bytes"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(version + "/data/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, version + "/linked-folder"));
    ASSERT_TRUE(QFile::link(outside + "/pipe", version + "/linked-pipe"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/gone", version + "/dangling"));

    EXPECT_EQ(versionflush::FlushFolderTree(version), 0);
}
#endif
