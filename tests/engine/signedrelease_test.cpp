// Whole update runs against the nginx update server with releases made by the publisher: a
// signed release installs, anything not signed by the release key is refused before anything
// is fetched or changed, and only changed packages are downloaded.
#include "engine/manifestsignature.h"
#include "engine/signedreleasefixture.h"
#include "platform/privateprofile.h"
#include "platform/processend.h"
#include "tools/publishtool.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

using testsupport::ReadFile;
using testsupport::RunPublish;
using testsupport::WriteFile;

// When this body starts, SetUp has installed 1.0 and published a signed 2.0, so one UpdateRun has
// a whole version step to make.
TEST_F(SignedReleaseTest, SignedReleaseInstallsCompletely)
{
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    EXPECT_EQ(m_fail.count(), 0);
    ASSERT_EQ(m_success.count(), 1);
    for (const auto& file : Client("2.0"))
        EXPECT_EQ(ReadFile(Root() + "/2.0/" + file.first), file.second) << file.first.toStdString();
    // trader.ini is not among the published files; it exists in the installed 1.0 folder alone.
    // Finding it here shows that the update carried it over into the new version folder.
    EXPECT_EQ(ReadFile(Root() + "/2.0/trader.ini"), "[account]\r\nlast=8801\r\n");
    EXPECT_EQ(ReadFile(Root() + "/2.0/productNew.ini"), ReadFile(Manifest())) << "the signed manifest is kept";
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
}

TEST_F(SignedReleaseTest, UnsignedManifestIsAcceptedWithoutAReleaseKey)
{
    // The empty list replaces the default argument "--key", so the publisher gets no key and 2.0's
    // manifest is written again without a signature.
    ASSERT_EQ(Publish("2.0", Client("2.0"), {}), 0);
    ASSERT_FALSE(ReadFile(Manifest()).contains("[signature]"));
    // Asked before StartEngine, because StartEngine(false) sets no key but would not take away one
    // that is already there.
    EXPECT_TRUE(m_engine.HasReleaseKey() == false) << "the tests are built without a release key";
    StartEngine(false);
    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    EXPECT_EQ(m_success.count(), 1);
    EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), Client("2.0").at("TLClient.exe"));
}

TEST_F(SignedReleaseTest, UnsignedManifestIsRefusedWithAReleaseKey)
{
    ASSERT_EQ(Publish("2.0", Client("2.0"), {}), 0);
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_EQ(m_fail.count(), 1);
    // The updater's manifest, asked for first, is refused before its version is read.
    EXPECT_TRUE(m_log.Has(1, "<error>CheckSelfUpdate manifest [" + QDir::toNativeSeparators(m_engine.m_strRunDir).toLocal8Bit() +
                                 "/selfupdate.ini] refused: no signature section"))
        << m_log.Dump();
    EXPECT_EQ(m_server.PackageRequests(), QStringList());
    ExpectRunningVersionUntouched();
}

namespace {

struct TamperCase
{
    // Becomes the suffix of the test's name as well, so it must be unique and consist of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // Changes the served release; gets the tree and the other key's folder.
    std::function<void(const QString& tree, const QString& otherKeys)> tamper;
    const char* logLine; // the start of the refusal's log line
    // True where the damage sits in a package, which has to be downloaded before its hash can be
    // compared. The request list is then left unchecked.
    bool packagesFetched;
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

// Flips one bit and keeps the length, so a check of the size alone would not notice. For example
// 's' (0x73) becomes 'S' (0x53). The position must lie inside the file.
void FlipByteOf(const QString& path, int at)
{
    QByteArray bytes = ReadFile(path);
    bytes[at] = static_cast<char>(bytes.at(at) ^ 0x20);
    WriteFile(path, bytes);
}

class TamperedReleaseTest : public SignedReleaseTest, public ::testing::WithParamInterface<TamperCase>
{
};

} // namespace

TEST_P(TamperedReleaseTest, IsRefusedAndTheRunningVersionStays)
{
    GetParam().tamper(m_server.Tree(), m_tmp.path() + "/other-keys");
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_GE(m_fail.count(), 1);
    EXPECT_EQ(m_log.CountStartingWith(GetParam().logLine), 1) << m_log.Dump();
    if (!GetParam().packagesFetched) {
        EXPECT_EQ(m_server.PackageRequests(), QStringList()) << "nothing is fetched for a refused manifest";
    }
    ExpectRunningVersionUntouched();
    // Says most in the case of the changed package: that zip was downloaded in order to be hashed
    // and must be gone again after the mismatch.
    EXPECT_TRUE(QDir(m_engine.m_strRunDir).entryList({"*.zip"}, QDir::Files).isEmpty())
        << "no package stays in the run folder";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TamperedReleaseTest,
    ::testing::Values(
        TamperCase{"ManifestByteChanged",
                   [](const QString& tree, const QString&) {
                       const QString manifest = tree + "/brokers/42/productNew.ini";
                       // Position 2 of "installmethod=1" is the 's', which turns into 'S'. The
                       // line keeps its length and the file is still ini text, so the signature
                       // over the exact bytes has to catch the change.
                       FlipByteOf(manifest, ReadFile(manifest).indexOf("installmethod=1") + 2);
                   },
                   "<error>CheckUpdate manifest [", false},
        TamperCase{"PackageByteChanged",
                   [](const QString& tree, const QString&) { FlipByteOf(tree + "/release/2.0/tlclient.exe.zip", 40); },
                   "<error>DownloadFiles SHA-256 mismatch for [", true},
        TamperCase{"SignedByAnotherKey",
                   [](const QString& tree, const QString& otherKeys) {
                       const QString manifest = tree + "/brokers/42/productNew.ini";
                       // The second key pair comes from the publisher too, so it is a proper one;
                       // it just does not belong to the public key that StartEngine gives the
                       // engine. The secret key decodes to 64 bytes.
                       const QByteArray otherKey =
                           manifestsignature::DecodeKey(ReadFile(otherKeys + "/release.key"), 64);
                       WriteFile(manifest, manifestsignature::Sign(ReadFile(manifest), otherKey));
                   },
                   "<error>CheckUpdate manifest [", false},
        TamperCase{"SignatureSectionRemoved",
                   [](const QString& tree, const QString&) {
                       const QString manifest = tree + "/brokers/42/productNew.ini";
                       WriteFile(manifest, manifestsignature::SignedPart(ReadFile(manifest)));
                   },
                   "<error>CheckUpdate manifest [", false},
        TamperCase{"UpdaterManifestSignedByAnotherKey",
                   [](const QString& tree, const QString& otherKeys) {
                       // Puts a file at the address the offer names, so that a download would be
                       // possible and would show up in the request list.
                       WriteFile(tree + "/updater/9.0/ruzuroruzaza.exe.zip", "not looked at");
                       const QByteArray otherKey =
                           manifestsignature::DecodeKey(ReadFile(otherKeys + "/release.key"), 64);
                       WriteFile(tree + "/brokers/42/selfupdate.ini",
                                 manifestsignature::Sign("[files]\r\nversion=9.0\r\ncount=1\r\n[file.1]\r\n"
                                                         "name=RUZuroRuzaza.exe\r\nurl=/updater/9.0/ruzuroruzaza.exe.zip\r\n"
                                                         "version=9.0\r\n",
                                                         otherKey));
                   },
                   "<error>CheckSelfUpdate manifest [", false}),
    [](const ::testing::TestParamInfo<TamperCase>& param) { return std::string(param.param.name); });

TEST_F(SignedReleaseTest, PublishingUnchangedContentKeepsThePackagesAndTheirAddresses)
{
    const QByteArray before = ReadFile(Manifest());
    const QStringList packages = QDir(m_server.Tree() + "/release/2.0").entryList(QDir::Files, QDir::Name);
    std::map<QString, QByteArray> bytes;
    for (const QString& package : packages)
        bytes[package] = ReadFile(m_server.Tree() + "/release/2.0/" + package);
    ASSERT_EQ(Publish("2.0", Client("2.0")), 0);
    // A new publication: the same manifest under the next release number.
    QByteArray expected = manifestsignature::SignedPart(before);
    // SetUp's two publications took numbers 1 and 2, so the third gets 3. Another difference in
    // the signed text, such as a new address or file version, makes the comparison fail.
    expected.replace("number=2\r\n", "number=3\r\n");
    EXPECT_EQ(manifestsignature::SignedPart(ReadFile(Manifest())), expected);
    EXPECT_EQ(QDir(m_server.Tree() + "/release/2.0").entryList(QDir::Files, QDir::Name), packages);
    // Publish deletes and rewrites the release folder, so the source files have new times. A zip
    // records such times, so a package packed afresh could differ although its content is the
    // same.
    for (const QString& package : packages)
        EXPECT_EQ(ReadFile(m_server.Tree() + "/release/2.0/" + package), bytes[package]) << package.toStdString();
}

TEST_F(SignedReleaseTest, AnUpdateFetchesOnlyTheChangedPackageAndYieldsTheWholeVersion)
{
    // 2.0 differs from 1.0 only in the client program: the other packages keep 1.0's address
    // and version.
    ClientFiles release = Client("1.0");
    release["TLClient.exe"] = Client("2.0").at("TLClient.exe");
    ASSERT_EQ(Publish("2.0", release), 0);
    CIniReader manifest;
    manifest.Load(Manifest());
    QStringList urls;
    // File sections are numbered from 1 and Client() yields four files; a file added there needs a
    // higher bound here.
    for (int i = 1; i <= 4; ++i)
        urls << manifest.Value(QString("file.%1").arg(i), "url") + " " + manifest.Value(QString("file.%1").arg(i), "version");
    urls.sort();
    EXPECT_EQ(urls, QStringList({"/release/1.0/default.ini.zip 1.0", "/release/1.0/quote.dll.zip 1.0",
                                 "/release/1.0/start.exe.zip 1.0", "/release/2.0/tlclient.exe.zip 2.0"}));

    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    // The three packages that were not requested have to come from the installed 1.0, so the file
    // comparison below also proves that they were carried over.
    EXPECT_EQ(m_server.PackageRequests(), QStringList({"/release/2.0/tlclient.exe.zip"}));
    EXPECT_EQ(m_engine.m_totalDownloadSize, QFileInfo(m_server.Tree() + "/release/2.0/tlclient.exe.zip").size())
        << "the progress counts what is fetched";
    for (const auto& file : release)
        EXPECT_EQ(ReadFile(Root() + "/2.0/" + file.first), file.second) << file.first.toStdString();
    EXPECT_TRUE(QFileInfo(Root() + "/2.0/Start.exe").isExecutable()) << "the carried-over program still runs";
}

TEST_F(SignedReleaseTest, AnUnchangedPackageMissingInTheRunningVersionIsFetched)
{
    ClientFiles release = Client("1.0");
    release["TLClient.exe"] = Client("2.0").at("TLClient.exe");
    ASSERT_EQ(Publish("2.0", release), 0);
    // The manifest still lists quote.dll as unchanged since 1.0, but there is no longer a local
    // copy to carry over. The engine has to notice this and fall back to the package's 1.0
    // address.
    QFile::remove(Running() + "/quote.dll");

    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    QStringList requests = m_server.PackageRequests();
    requests.sort();
    EXPECT_EQ(requests, QStringList({"/release/1.0/quote.dll.zip", "/release/2.0/tlclient.exe.zip"}));
    EXPECT_EQ(ReadFile(Root() + "/2.0/quote.dll"), release.at("quote.dll"));
}

class ReleaseNotesTest : public SignedReleaseTest, public ::testing::WithParamInterface<bool>
{
};

// With or without a release key: the signature section that follows the notes is not shown.
TEST_P(ReleaseNotesTest, ReachTheDialogWithoutAnEmptyFirstLine)
{
    // The first \r\n is the empty line in question. The text expected below lacks it and the last
    // line break, and has the inner \r\n turned into \n.
    WriteFile(m_tmp.path() + "/notes.txt", "\r\n新增条件单；\r\n行情窗口支持分屏。\r\n");
    ASSERT_EQ(Publish("2.0", Client("2.0"), {"--key", "--notes", m_tmp.path() + "/notes.txt"}), 0);
    StartEngine(GetParam());
    // Has to follow StartEngine, which sets the flag to true.
    m_engine.m_updateInfoShown = false; // the dialog's first check
    QSignalSpy shown(&m_engine, &CTalvoUpdateImp::SIGNAL_Display_UpdateDiles);
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    ASSERT_EQ(shown.count(), 1);
    // The signal carries a raw pointer to the list. The unique_ptr takes it over, so it is freed
    // even when an assertion below ends the test early.
    std::unique_ptr<std::vector<QString>> notes(shown.at(0).at(0).value<std::vector<QString>*>());
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ(notes->front(), QString("新增条件单；\n行情窗口支持分屏。"));
}

INSTANTIATE_TEST_SUITE_P(Keys, ReleaseNotesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "WithAReleaseKey" : "WithoutAKey");
                         });

namespace {

// The exit code the engine ended the process with; -1 while it has not.
int g_endCode = -1;
// Returns to the engine where the real end of the process would not, so the test program lives on
// to check the outcome.
void RecordEnd(int code)
{
    g_endCode = code;
}

// A published updater that notes its start beside itself; the installed updaters carry the key.
class SignedUpdaterTest : public SignedReleaseTest
{
protected:
    void SetUp() override
    {
        SignedReleaseTest::SetUp();
        g_endCode = -1;
        m_previousEnd = platform::SetEndProcessFunction(&RecordEnd);
        const QString program = m_tmp.path() + "/build/RUZuroRuzaza.exe";
        // The script finds its own folder through $0, so started.txt appears wherever the engine
        // put the program it started, here UpdaterDir().
        WriteFile(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        const auto result = testsupport::RunPublish(
            {"updater", program, "3.0", m_server.Tree(), "42", "--key", Keys() + "/release.key"});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }
    QString UpdaterDir() const { return Running() + "/RUZuroRuzazaDir"; }

    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

TEST_F(SignedUpdaterTest, ASignedUpdaterIsVerifiedAndStarted)
{
    StartEngine();
    // The result is ignored: the engine goes on past the point at which a real process would have
    // ended, so the value says nothing here.
    m_engine.UpdateRun();
    EXPECT_EQ(g_endCode, 0) << m_log.Dump();
    EXPECT_EQ(ReadFile(UpdaterDir() + "/RUZuroRuzaza_Old.exe"), "updater 1");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QFile::exists(UpdaterDir() + "/started.txt"); }, 10000));
}

TEST_F(SignedUpdaterTest, AnUpdaterPackageChangedByOneByteIsNeverStarted)
{
    // The package keeps its length, so the comparison of hashes has to notice the change, not a
    // size limit.
    FlipByteOf(m_server.Tree() + "/updater/3.0/ruzuroruzaza.exe.zip", 45);
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_EQ(g_endCode, -1);
    EXPECT_EQ(m_log.CountStartingWith("<error>DownloadFiles SHA-256 mismatch for ["), 1) << m_log.Dump();
    EXPECT_EQ(ReadFile(UpdaterDir() + "/RUZuroRuzaza.exe"), "updater 1");
    EXPECT_FALSE(QFile::exists(UpdaterDir() + "/RUZuroRuzaza_Old.exe"));
    EXPECT_FALSE(QFile::exists(UpdaterDir() + "/started.txt"));
    ExpectRunningVersionUntouched();
}
