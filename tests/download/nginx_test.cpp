// Plain transfers from a real nginx.
#include "download/downloadfixture.h"

#include "common/nginxserver.h"
#include "common/testsupport.h"

#include <QRandomGenerator>

using testsupport::NginxServer;

namespace {

// The fixed seed gives the same bytes in every run, so a failure can be repeated. bounded(256)
// excludes its limit, so the values are 0 to 255, with zeros and line breaks among them.
QByteArray RandomBytes(int size)
{
    QRandomGenerator generator(20240305);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Adds the folder nginx serves to the download fixture. It is separate from the target file, so
// served and received bytes are never the same file.
class NginxDownloadTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(m_root.isValid());
    }
    // Outlives the NginxServer of a test, a local of the test body, so the folder is removed only
    // after the server object is gone.
    QTemporaryDir m_root;
};

} // namespace

TEST_F(NginxDownloadTest, MultiMegabyteFileArrivesWholeWithProgressSummingToItsSize)
{
    // The odd 123 bytes make 6291579 in all, no multiple of a power-of-two buffer, so the last
    // read is a partial one.
    const QByteArray content = RandomBytes(6 * 1024 * 1024 + 123);
    ASSERT_TRUE(testsupport::WriteFile(m_root.filePath("pkg/client-1.2.zip"), content));
    NginxServer nginx(m_root.path());
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog().toStdString();

    // The client lowers the URL, so the upper-case letters reach nginx in lower case.
    EXPECT_EQ(Download(nginx.Url("/Pkg/Client-1.2.ZIP")), 0) << m_log.Dump();
    const QByteArray file = TargetContent();
    EXPECT_EQ(file.size(), content.size());
    // Compared as a bool: EXPECT_EQ would print megabytes of random bytes on a mismatch.
    EXPECT_TRUE(file == content) << "the file differs from the served one";
    EXPECT_EQ(ProgressSum(), content.size());
    EXPECT_EQ(m_log.Count({3, "<debug> Finish to download."}), 1) << m_log.Dump();
}

TEST_F(NginxDownloadTest, MissingFileGives4WithTheErrorPageInTheFile)
{
    NginxServer nginx(m_root.path());
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog().toStdString();

    // An error status does not keep the body out of the target: nginx's page replaces the previous
    // content although the result is a failure.
    EXPECT_EQ(Download(nginx.Url("/pkg/missing.zip")), 4);
    const QByteArray file = TargetContent();
    EXPECT_TRUE(file.startsWith("<html>")) << file.toStdString();
    EXPECT_TRUE(file.contains("404 Not Found")) << file.toStdString();
    EXPECT_EQ(m_log.Count({1, "<error> HTTP Response error."}), 1) << m_log.Dump();
}

// The engine hands the downloader the size a signed manifest gives a package: a longer body
// stops there with a failure, and no byte beyond the limit reaches the file.
TEST_F(NginxDownloadTest, ABodyLongerThanTheSizeLimitStopsThereAndFails)
{
    const QByteArray content = RandomBytes(300 * 1024);
    ASSERT_TRUE(testsupport::WriteFile(m_root.filePath("pkg/a.zip"), content));
    NginxServer nginx(m_root.path());
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog().toStdString();

    // 102400 of the 307200 bytes served, so the limit falls in the middle of the body.
    m_downloader->SetSizeLimit(100 * 1024);
    EXPECT_EQ(Download(nginx.Url("/pkg/a.zip")), 4);
    EXPECT_TRUE(m_downloader->SizeLimitPassed());
    // Less than the limit is allowed too, as the stop may come before the last partial block is
    // written; what is there must be the start of the served file.
    EXPECT_LE(TargetContent().size(), 100 * 1024);
    EXPECT_TRUE(content.startsWith(TargetContent()));
    EXPECT_EQ(m_log.CountStartingWith("<error> The body of " + nginx.Url("/pkg/a.zip") +
                                      " passes its limit of 102400 bytes: download stopped."),
              1)
        << m_log.Dump();

    // The limit is inclusive: 307200 bytes pass a limit of 307200. The same downloader is used
    // again, so the flag of the failed run must be cleared as well.
    m_downloader->SetSizeLimit(content.size());
    EXPECT_EQ(Download(nginx.Url("/pkg/a.zip")), 0) << "a body of exactly the limit is whole";
    EXPECT_FALSE(m_downloader->SizeLimitPassed());
    EXPECT_TRUE(TargetContent() == content);
}
