// The record beside the partial files: what it keeps must come back exactly, and what an answer
// or an older record file holds must never make a download continue from bytes nobody vouches for.
#include "engine/partialdownloads.h"

#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

FileEntry Package(const QString& name)
{
    FileEntry entry;
    entry.name = name;
    entry.url = "/release/2.0/" + name;
    entry.size = 1000;
    entry.version = "2.0";
    entry.md5 = "0123456789abcdef0123456789abcdef";
    return entry;
}

class PartialDownloadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        ASSERT_TRUE(WriteFile(Folder() + "/core.zip", QByteArray(400, 'c')));
        ASSERT_TRUE(WriteFile(Folder() + "/data.zip", QByteArray(300, 'd')));
    }
    QString Folder() const { return m_tmp.path() + "/DownloadPartial"; }

    QTemporaryDir m_tmp;
    CPartialDownloads m_partials{Folder()};
    const FileEntry m_core = Package("core.zip");
    const FileEntry m_data = Package("data.zip");
};

} // namespace

TEST_F(PartialDownloadsTest, ValidatorsComeBackAsTheServerSentThem)
{
    const char* const validators[] = {"\"e1\"", "W/\"5f-a b\"", "Sat, 19 Dec 2026 06:00:54 GMT", " \"x=y;z\" ",
                                      "\"\"", "[partial.1]"};
    for (const char* validator : validators) {
        m_partials.Remember(m_core, validator);
        m_partials.Remember(m_data, "\"other\"");
        const CHTTPDownloader::ResumeFrom from = m_partials.ResumePoint(m_core);
        EXPECT_EQ(from.validator, validator);
        EXPECT_EQ(from.nOffset, 400) << validator;
        EXPECT_EQ(m_partials.ResumePoint(m_data).validator, "\"other\"") << validator;
    }
}

// A header value or a manifest's url that carries a line break must not write records of its
// own into the file: here one that would vouch for the partial file of another package.
TEST_F(PartialDownloadsTest, ALineBreakInAValidatorOrAUrlVouchesForNothing)
{
    const QString planted = "\r\n[partial.9]\nname=\"data.zip\"\nidentity=\"/release/2.0/data.zip|1000|2.0|"
                            "0123456789abcdef0123456789abcdef|\"\nvalidator=\"planted\"\n";
    FileEntry hostile = m_core;
    hostile.url = "/release/2.0/x" + planted + "/core.zip";
    m_partials.Remember(m_core, ("\"e1\"" + planted).toStdString());
    m_partials.Remember(hostile, "\"e2\"");
    EXPECT_EQ(m_partials.ResumePoint(m_data).nOffset, 0);
    EXPECT_EQ(m_partials.ResumePoint(m_core).nOffset, 0);
    EXPECT_EQ(m_partials.ResumePoint(hostile).nOffset, 0);

    m_partials.Remember(m_data, "\"d1\"");
    EXPECT_EQ(m_partials.ResumePoint(m_data).validator, "\"d1\"");
}

TEST_F(PartialDownloadsTest, ForgottenAndUnlistedPackagesLoseTheirFiles)
{
    m_partials.Remember(m_core, "\"e1\"");
    m_partials.Remember(m_data, "\"d1\"");
    m_partials.Forget(m_data);
    EXPECT_FALSE(QFileInfo::exists(Folder() + "/data.zip"));
    EXPECT_EQ(m_partials.ResumePoint(m_core).validator, "\"e1\"");

    FileEntry nextRelease = m_core;
    nextRelease.version = "2.1";
    std::vector<FileEntry*> listed{&nextRelease};
    m_partials.KeepOnly(listed);
    EXPECT_FALSE(QFileInfo::exists(Folder() + "/core.zip"));
    m_partials.RemoveFolderIfEmpty();
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

// Record files of earlier updaters (another layout) or broken ones name no package: their
// partial files are downloaded again, not continued.
TEST_F(PartialDownloadsTest, ARecordFileInAnotherLayoutContinuesNothing)
{
    const QByteArray contents[] = {
        "[core.zip]\nidentity=/release/2.0/core.zip|1000|2.0|0123456789abcdef0123456789abcdef|\nvalidator=\\\"e1\\\"\n",
        QByteArray("\0\xff\xfe garbage", 12),
    };
    for (const QByteArray& content : contents) {
        ASSERT_TRUE(WriteFile(Folder() + "/partials.ini", content));
        EXPECT_EQ(m_partials.ResumePoint(m_core).nOffset, 0);
        FileEntry core = m_core;
        std::vector<FileEntry*> listed{&core};
        m_partials.KeepOnly(listed);
        EXPECT_FALSE(QFileInfo::exists(Folder() + "/core.zip"));
        ASSERT_TRUE(WriteFile(Folder() + "/core.zip", QByteArray(400, 'c')));
    }
}
