#include "engine/talvoupdateimp.h"
#include "engine/manifestsignature.h"
#include "engine/packagedigests.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/updateserver.h"
#include "download/httpdownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::Noise;

namespace {

// toHex gives lower-case digits, the form in which the expected log lines show both digests.
QByteArray Md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

const QByteArray kPublished = "the package as it was published";
// Never served to the engine: its digests are well-formed checksums that do not fit the package.
const QByteArray kOther = "some other bytes";

class PackageChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's address goes into InitUpdate below, so it has to be running first. A failed
        // ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(m_server.Started());
        const QString client = m_tmp.path() + "/Mirabo/1.2.0.5";
        WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
        WriteFile(client + "/productNew.ini", "[files]\nversion=1.2.0.5\ncount=0\n");
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(client + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(client);
        ASSERT_EQ(m_engine.InitUpdate("7", m_server.Address(), 0, m_log.Log()), 0);
        // Comes after InitUpdate, whose success is asserted first, because it reaches into the
        // engine's downloader.
        m_engine.m_pDownloader->SetTimings({2000, 10});
    }

    // A package the server holds as content and the manifest lists with these checksums.
    FileEntry* Entry(const QString& url, const QByteArray& content, const QByteArray& md5,
                     const QByteArray& sha256 = QByteArray())
    {
        auto* entry = new FileEntry;
        // The name is what follows the last slash, so "/a/same.zip" and "/b/same.zip" both become
        // "same.zip" and share one path in the run directory.
        entry->name = url.mid(url.lastIndexOf('/') + 1);
        entry->url = url;
        entry->md5 = QString::fromLatin1(md5);
        entry->sha256 = QString::fromLatin1(sha256);
        entry->size = content.size(); // a signed manifest's size is the package's
        // Both lists hold the same object, so a change through one is seen through the other.
        m_engine.m_serverEntries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
        // Null content means the manifest lists a package the server does not have, so its
        // download fails. Empty but non-null content would still be published. The server's key is
        // the URL without its leading slash, in lower case.
        if (!content.isNull())
            m_server.AddFile(url.mid(1).toLower(), content);
        return entry;
    }
    // With a release key set, DownloadFiles insists on a SHA-256 for the package. The secret half
    // is dropped, as these tests fill the lists directly and sign no manifest. A failed ASSERT
    // here leaves this helper, not the calling test.
    void SetAReleaseKey()
    {
        QByteArray publicKey;
        QByteArray secretKey;
        ASSERT_TRUE(manifestsignature::MakeKeyPair(&publicKey, &secretKey));
        ASSERT_TRUE(m_engine.SetReleaseKey(publicKey));
    }
    QString RunFile(const QString& name) const { return m_engine.m_strRunDir + "/" + name; }
    // The path as the log writes it: with the system's separators.
    std::string LoggedRunFile(const QString& name) const
    {
        return QDir::toNativeSeparators(RunFile(name)).toLocal8Bit().toStdString();
    }

    QTemporaryDir m_tmp;
    testsupport::UpdateServer m_server;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    // Declared after m_engine because it connects to it on construction; members are destroyed in
    // reverse order, so it also goes first.
    QSignalSpy m_downloadEnd{&m_engine, &CTalvoUpdateImp::SIGNAL_ENDDOWNLOAD};
};

struct ChecksumCase {
    const char* name;
    QByteArray md5;
    QByteArray sha256;
    bool releaseKey;
    // Stands for several results at once: return value 0, one end signal, the file kept and no
    // error line. Otherwise it is -1, no signal, no file and one error line.
    bool passes;
    // The one line about the package's checksums, "%1" standing for the file's path; none
    // when it passes a check.
    QByteArray logLine;
};

void PrintTo(const ChecksumCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter to the shared fixture by a second base, so the TEST_F tests can go on using
// PackageChecksTest without one.
class ChecksumRuleTest : public PackageChecksTest, public ::testing::WithParamInterface<ChecksumCase>
{
};

const QByteArray kNoMd5Line = "<Info>DownloadFiles no MD5 given for [p.zip], accepted without a check";

} // namespace

TEST_P(ChecksumRuleTest, PassesOrFailsAndRemovesTheFile)
{
    const ChecksumCase& c = GetParam();
    if (c.releaseKey)
        SetAReleaseKey();
    Entry("/pkg/p.zip", kPublished, c.md5, c.sha256);
    EXPECT_EQ(m_engine.DownloadFiles(), c.passes ? 0 : -1);
    EXPECT_EQ(m_downloadEnd.count(), c.passes ? 1 : 0);
    EXPECT_EQ(QFile::exists(RunFile("p.zip")), c.passes);
    if (c.logLine.isEmpty()) {
        // An empty logLine is checked too: the line about a missing MD5 must not appear.
        EXPECT_EQ(m_log.CountText(kNoMd5Line), 0) << m_log.Dump();
    } else {
        // Puts the path in place of "%1". kNoMd5Line has no such marker, and arg then returns the
        // text unchanged.
        const QByteArray line = QString::fromLatin1(c.logLine).arg(QDir::toNativeSeparators(RunFile("p.zip"))).toLocal8Bit();
        EXPECT_EQ(m_log.CountText(line), 1) << line.toStdString() << "\n" << m_log.Dump();
    }
    // Exactly one error line on failure: a package that fails one check is not reported again by
    // another.
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles"), c.passes ? 0 : 1) << m_log.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumRuleTest,
    ::testing::Values(
        ChecksumCase{"NothingGiven", "", "", false, true, kNoMd5Line},
        ChecksumCase{"Md5Matching", Md5(kPublished), "", false, true, QByteArray()},
        ChecksumCase{"Md5InCapitalsWithBlanks", "  " + Md5(kPublished).toUpper() + " ", "", false, true, QByteArray()},
        ChecksumCase{"Md5Mismatching", Md5(kOther), "", false, false,
                     "<error>DownloadFiles MD5 mismatch for [%1]: expected[" + Md5(kOther) + "] got[" + Md5(kPublished) +
                         "], file removed"},
        ChecksumCase{"Sha256InCapitalsWithoutMd5", "", Sha256(kPublished).toUpper(), false, true, kNoMd5Line},
        ChecksumCase{"Sha256MismatchingBeforeAMatchingMd5", Md5(kPublished), Sha256(kOther), false, false,
                     "<error>DownloadFiles SHA-256 mismatch for [%1]: expected[" + Sha256(kOther) + "] got[" +
                         Sha256(kPublished) + "], file removed"},
        ChecksumCase{"Sha256MatchingMd5Mismatching", Md5(kOther), Sha256(kPublished), false, false,
                     "<error>DownloadFiles MD5 mismatch for [%1]: expected[" + Md5(kOther) + "] got[" + Md5(kPublished) +
                         "], file removed"},
        ChecksumCase{"ReleaseKeyWithoutSha256", Md5(kPublished), "", true, false,
                     "<error>DownloadFiles no SHA-256 given for [%1] in a signed manifest, file removed"},
        ChecksumCase{"ReleaseKeyWithBothMatching", Md5(kPublished), Sha256(kPublished), true, true, QByteArray()},
        ChecksumCase{"ReleaseKeySha256Mismatching", "", Sha256(kOther), true, false,
                     "<error>DownloadFiles SHA-256 mismatch for [%1]: expected[" + Sha256(kOther) + "] got[" +
                         Sha256(kPublished) + "], file removed"}),
    [](const ::testing::TestParamInfo<ChecksumCase>& param) { return std::string(param.param.name); });

// A mismatching first package fails the step: the package after it, fetched while the first
// was hashed, is not kept either, and nothing after that is asked for.
TEST_F(PackageChecksTest, AMismatchStopsTheDownloadAndKeepsNothingUnchecked)
{
    // The check runs beside the download: the second package is big enough that the first
    // one's check has long ended when it is in, and the third is never asked for.
    const QByteArray second = Noise(8 << 20, 3);
    Entry("/pkg/one.zip", kPublished, Md5(kOther));
    Entry("/pkg/two.zip", second, Md5(second));
    Entry("/pkg/three.zip", kPublished, Md5(kPublished));
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles MD5 mismatch for [" + LoggedRunFile("one.zip")), 1)
        << m_log.Dump();
    for (const char* name : {"one.zip", "two.zip", "three.zip"})
        EXPECT_FALSE(QFile::exists(RunFile(name))) << name;
    EXPECT_FALSE(m_server.PackageRequests().contains("/pkg/three.zip"));
    EXPECT_EQ(m_downloadEnd.count(), 0);
}

// The last package's check is part of the step too.
TEST_F(PackageChecksTest, AMismatchInTheLastPackageFailsTheStep)
{
    Entry("/pkg/one.zip", kPublished, Md5(kPublished));
    Entry("/pkg/two.zip", kPublished, "", Sha256(kOther));
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles SHA-256 mismatch for [" + LoggedRunFile("two.zip")),
              1)
        << m_log.Dump();
    // The first package passed its check before the step failed, so it stays; a failed step does
    // not empty the run directory.
    EXPECT_EQ(ReadFile(RunFile("one.zip")), kPublished);
    EXPECT_FALSE(QFile::exists(RunFile("two.zip")));
    EXPECT_EQ(m_downloadEnd.count(), 0);
}

// A failed download after a mismatching package still reports and removes that package.
TEST_F(PackageChecksTest, AFailedDownloadAfterAMismatchStillRemovesTheMismatchingFile)
{
    Entry("/pkg/one.zip", kPublished, Md5(kOther));
    // With null content the request for this package fails. That failure must not hide the result
    // for the first one, whose check may still be under way.
    Entry("/pkg/missing.zip", QByteArray(), QByteArray());
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles MD5 mismatch for [" + LoggedRunFile("one.zip")), 1)
        << m_log.Dump();
    EXPECT_FALSE(QFile::exists(RunFile("one.zip")));
}

// Two packages of one file name: the second is fetched only after the first has been checked,
// never over a file still being read.
TEST_F(PackageChecksTest, PackagesOfOneFileNameAreCheckedInTurn)
{
    // Both packages have 3 << 20 = 3145728 bytes, so their size cannot tell them apart; the
    // digests and the final comparison have to.
    const QByteArray first = Noise(3 << 20, 1);
    const QByteArray second = Noise(3 << 20, 2);
    Entry("/a/same.zip", first, Md5(first), Sha256(first));
    Entry("/b/same.zip", second, Md5(second), Sha256(second));
    EXPECT_EQ(m_engine.DownloadFiles(), 0) << m_log.Dump();
    // Both passed, and the later one has replaced the earlier under the shared name.
    EXPECT_EQ(ReadFile(RunFile("same.zip")), second);

    // Takes the first two packages out of the next run; their entries remain in m_serverEntries.
    m_engine.m_updateFiles.clear();
    // Carries the other package's MD5 and so must fail, while the entry after it would pass if it
    // were fetched.
    Entry("/c/same.zip", first, Md5(second));
    Entry("/d/same.zip", second, Md5(second));
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_FALSE(m_server.PackageRequests().contains("/d/same.zip")) << "not fetched after the first one failed";
}

TEST(PackageDigestsTest, MatchTheReferenceDigestsOverManyLengths)
{
    QTemporaryDir tmp;
    // MD5 and SHA-256 work in blocks of 64 bytes, so 63, 64 and 65 lie around one block. The
    // larger lengths do the same around 1 MiB (1 << 20), and the last spans several MiB with a
    // remainder.
    const int lengths[] = {0, 1, 63, 64, 65, (1 << 20) - 1, 1 << 20, (1 << 20) + 7, (3 << 20) + 100};
    for (const int length : lengths) {
        const QByteArray bytes = Noise(length, static_cast<quint32>(length) + 5);
        const QString path = tmp.path() + "/package.zip";
        WriteFile(path, bytes);
        const PackageDigests both = DigestPackageFile(path, true, true);
        // At length 0 this expects the digest of no bytes, which is a full hex text. An empty
        // result is thus left to mean that there is no digest.
        EXPECT_EQ(both.md5, Md5(bytes)) << "length " << length;
        EXPECT_EQ(both.sha256, Sha256(bytes)) << "length " << length;
        // The flags ask for MD5 and SHA-256 in that order; a digest not asked for stays empty.
        EXPECT_EQ(DigestPackageFile(path, true, false).sha256, QByteArray());
        EXPECT_EQ(DigestPackageFile(path, false, true).md5, QByteArray());
        EXPECT_EQ(manifestsignature::Sha256OfFile(path), Sha256(bytes));
    }
}

TEST(PackageDigestsTest, AnUnreadableFileHasNoDigests)
{
    QTemporaryDir tmp;
    // The second path is the directory itself: it exists but cannot be read as a file, and must
    // give the same result as an absent one.
    for (const QString& path : {tmp.path() + "/absent.zip", tmp.path()}) {
        const PackageDigests digests = DigestPackageFile(path, true, true);
        EXPECT_TRUE(digests.md5.isEmpty()) << path.toStdString();
        EXPECT_TRUE(digests.sha256.isEmpty()) << path.toStdString();
        EXPECT_TRUE(manifestsignature::Sha256OfFile(path).isEmpty());
    }
}
