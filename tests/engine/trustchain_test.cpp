// Whole update runs against nginx with validly signed material of the same vendor served where
// it does not belong: an older release, another broker's, another kind's, an expired one, an
// endless answer, a package longer than signed. Each is refused before anything is fetched or
// changed: the installed tree, start.ini and the updater stay byte for byte as they were.
#include "engine/signedreleasefixture.h"

#include "platform/processend.h"

#include <QDirIterator>

#include <functional>

namespace {

// The functions in the case table are not members of the fixture, so they reach its protected
// helpers through the public using-declarations and methods here.
class TrustChainTest : public SignedReleaseTest
{
public:
    // What the attack cases prepare with.
    using SignedReleaseTest::Manifest;
    using SignedReleaseTest::Publish;
    using SignedReleaseTest::Root;
    using SignedReleaseTest::Running;
    QString Tree() const { return m_server.Tree(); }

    // Every file below the installation root but the run folder, with its bytes.
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> files;
        // The closing slash keeps the exclusion to the folder itself; a neighbour whose name
        // merely begins the same way stays in the snapshot.
        const QString runDir = m_engine.m_strRunDir + "/";
        QDirIterator it(Root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // While the engine has no run folder, runDir is just "/", which every absolute path
            // starts with. Without the test for empty the snapshot would then leave out all files.
            if (!m_engine.m_strRunDir.isEmpty() && path.startsWith(runDir))
                continue;
            // The 1 drops the slash behind the root: with root /t/Mirabo, /t/Mirabo/1.0/quote.dll
            // is stored as 1.0/quote.dll.
            files[path.mid(Root().size() + 1)] = ReadFile(path);
        }
        return files;
    }

    // Level-1 messages that hold text.
    int ErrorsHolding(const QByteArray& text) const
    {
        int count = 0;
        for (const LogLine& line : m_log.Lines())
            if (line.nLevel == 1 && QByteArray::fromStdString(line.text).contains(text))
                ++count;
        return count;
    }

    QByteArray SecretKey() const { return manifestsignature::DecodeKey(ReadFile(Keys() + "/release.key"), 64); }

    // The manifest at path signed again after edit changed its signed part.
    void Resign(const QString& path, const std::function<void(QByteArray&)>& edit) const
    {
        // SignedPart takes off the old signature section, so edit sees just the text to be signed.
        // The result bears a valid signature of the release key, and a refusal must then come from
        // what the manifest says.
        QByteArray text = manifestsignature::SignedPart(ReadFile(path));
        edit(text);
        WriteFile(path, manifestsignature::Sign(text, SecretKey()));
    }

    // Version 2.0 installed from its published manifest (release 2), the only version.
    void InstallVersion20()
    {
        QDir(Root() + "/1.0").removeRecursively();
        // Also points start.ini and Running() to 2.0. Whatever a case needs from the 1.0 folder it
        // has to read before calling this method.
        InstallVersion("2.0", Client("2.0"), ReadFile(Manifest()));
    }

    int PublishUpdater(const QByteArray& version)
    {
        // The folder carries the version because the program's file name has to stay the same for
        // each updater published in one test.
        const QString program = m_tmp.path() + "/build-" + QString::fromLatin1(version) + "/RUZuroRuzaza.exe";
        WriteFile(program, "#!/bin/sh\n# updater " + version + "\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        const auto result = RunPublish({"updater", program, QString::fromLatin1(version), m_server.Tree(), "42", "--key",
                                        Keys() + "/release.key"});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return result.exitCode;
    }
};

struct AttackCase
{
    const char* name;
    // Serves the attack; runs after SetUp (1.0 installed, 1.0 and 2.0 published).
    std::function<void(TrustChainTest&)> serve;
    const char* refusal; // the refusal's log line holds this text, once
    // The exact requests expected, in order. Empty means that the refusal has to come at a
    // manifest, before a package is asked for.
    QStringList packagesFetched;
};

void PrintTo(const AttackCase& c, std::ostream* out) { *out << c.name; }

class AttackTest : public TrustChainTest, public ::testing::WithParamInterface<AttackCase>
{
};

// The tree's manifest of that name served with other content.
void ServeAs(TrustChainTest& test, const char* name, const QByteArray& content)
{
    // Nothing is signed here, so the content has to bring its own signature section if the case
    // needs one.
    WriteFile(test.Manifest(name), content);
}

} // namespace

TEST_P(AttackTest, IsRefusedAndNothingChanges)
{
    // Comes before StartEngine because a case may install another version, and StartEngine takes
    // its folders from Running().
    GetParam().serve(*this);
    StartEngine();
    // Taken after StartEngine, so that only what UpdateRun itself changes can make the two
    // snapshots differ.
    const std::map<QString, QByteArray> before = Snapshot();
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_GE(m_fail.count(), 1) << "a refusal is a failure the user sees";
    EXPECT_EQ(m_success.count(), 0);
    EXPECT_EQ(ErrorsHolding(GetParam().refusal), 1) << GetParam().refusal << "\n" << m_log.Dump();
    EXPECT_EQ(m_server.PackageRequests(), GetParam().packagesFetched);
    EXPECT_EQ(Snapshot(), before) << "the installed tree, start.ini and the updater stay as they were";
    // With no package expected, the refusal concerned a manifest, and its download must not stay
    // behind. In the package case the manifest itself was accepted, so nothing is asked about it.
    if (GetParam().packagesFetched.isEmpty()) {
        EXPECT_FALSE(QFile::exists(m_engine.m_strRunDir + "/productNew.ini")) << "a refused answer is not kept";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttackTest,
    ::testing::Values(
        AttackCase{"ReplayedClientManifest",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       // Read first, because InstallVersion20 deletes the 1.0 folder that holds
                       // this manifest.
                       const QByteArray release1 = ReadFile(test.Running() + "/productNew.ini");
                       test.InstallVersion20();
                       ServeAs(test, "productNew.ini", release1);
                   },
                   "refused: release 1 is older than release 2 this installation has accepted",
                   {}},
        AttackCase{"ReplayedUpdaterManifest",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       // Updater 2.5 was offered, then 3.0, which is installed: 2.5 is served again.
                       ASSERT_EQ(test.PublishUpdater("2.5"), 0);
                       // Saved before the next publication overwrites it. SetUp's publications
                       // took numbers 1 and 2, so updater 2.5 is release 3 and updater 3.0 is
                       // release 4. Serving this copy again offers 3 to an installation that has
                       // 4.
                       const QByteArray offer25 = ReadFile(test.Manifest("selfupdate.ini"));
                       ASSERT_EQ(test.PublishUpdater("3.0"), 0);
                       // The number 4 reaches the installation through this file alone; the case
                       // writes no ReleaseRecord.ini.
                       WriteFile(test.Running() + "/RUZuroRuzazaDir/selfupdate.ini", ReadFile(test.Manifest("selfupdate.ini")));
                       WriteFile(test.Running() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater 3.0");
                       ServeAs(test, "selfupdate.ini", offer25);
                   },
                   "refused: release 3 is older than release 4 this installation has accepted",
                   {}},
        AttackCase{"AnotherBrokersRelease",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       // The same key signs for both brokers and 3.0 is above the installed 1.0,
                       // so neither signature nor version gives a reason to refuse. The broker
                       // named in the manifest has to.
                       ASSERT_EQ(test.Publish("3.0", Client("3.0"), {"--key"}, "other"), 0);
                       ServeAs(test, "productNew.ini", ReadFile(test.Tree() + "/brokers/other/productNew.ini"));
                   },
                   "refused: published for broker [other], this installation is broker [42]",
                   {}},
        AttackCase{"AnotherBrokersUpdater",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       // Publishing a client release writes the broker's selfupdate.ini as well,
                       // so no updater has to be published for this case.
                       ASSERT_EQ(test.Publish("3.0", Client("3.0"), {"--key"}, "other"), 0);
                       ServeAs(test, "selfupdate.ini", ReadFile(test.Tree() + "/brokers/other/selfupdate.ini"));
                   },
                   "refused: published for broker [other], this installation is broker [42]",
                   {}},
        AttackCase{"UpdaterManifestAnsweredToTheUpdateQuery",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       // Kept so that it can be put back below. With the offer of updater 3.0 left
                       // in place, the run would deal with the self-update first and not get to
                       // the update query.
                       const QByteArray noUpdater = ReadFile(test.Manifest("selfupdate.ini"));
                       ASSERT_EQ(test.PublishUpdater("3.0"), 0);
                       ServeAs(test, "productNew.ini", ReadFile(test.Manifest("selfupdate.ini")));
                       ServeAs(test, "selfupdate.ini", noUpdater);
                   },
                   "refused: it is a manifest of kind [updater], not [update]",
                   {}},
        AttackCase{"UpdateManifestAnsweredToTheUpdaterQuery",
                   [](TrustChainTest& t) {
                       ServeAs(t, "selfupdate.ini", ReadFile(t.Manifest()));
                   },
                   "refused: it is a manifest of kind [update], not [updater]",
                   {}},
        AttackCase{"InstallationManifestAnsweredToTheUpdateQuery",
                   [](TrustChainTest& t) {
                       ServeAs(t, "productNew.ini", ReadFile(t.Manifest("install.ini")));
                   },
                   "refused: it is a manifest of kind [install], not [update]",
                   {}},
        AttackCase{"LowerNumberThanTheKeptOne",
                   [](TrustChainTest& t) {
                       // The installed manifest is release 1, so the offered release 2 would pass
                       // by that measure. The record raises the accepted number to 9, and 2 is
                       // below it. Its section names the broker and its key the kind of manifest.
                       WriteFile(t.Root() + "/ReleaseRecord.ini", "[release.42]\r\nupdate=9\r\n");
                   },
                   "refused: release 2 is older than release 9 this installation has accepted",
                   {}},
        AttackCase{"ExpiredManifest",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       test.Resign(test.Manifest(), [](QByteArray& text) {
                           text.replace("number=2\r\n", "number=2\r\nexpires=2020-01-01T00:00:00Z\r\n");
                       });
                   },
                   "refused: release 2 expired at 2020-01-01T00:00:00Z",
                   {}},
        AttackCase{"SignedManifestWithoutAReleaseNumber",
                   [](TrustChainTest& t) {
                       auto& test = t;
                       test.Resign(test.Manifest(), [](QByteArray& text) {
                           // Cuts from [release] up to, but not including, [file.1]. Resign then
                           // signs what is left, so the lack of a number is what remains to be
                           // refused.
                           const int start = text.indexOf("[release]");
                           text.remove(start, text.indexOf("[file.1]") - start);
                       });
                   },
                   "refused: it carries no release number (published before release numbers; publish it again)",
                   {}},
        AttackCase{"EndlessManifest",
                   [](TrustChainTest& t) {
                       QByteArray endless = "[files]\r\nversion=9.0\r\n";
                       // Grows past 3145728 bytes, three times the limit of 1048576. The text has
                       // no signature section either, so the expected message also shows that the
                       // length is judged before the signature.
                       while (endless.size() <= 3 * 1024 * 1024)
                           endless += "; more and more of the same answer\r\n";
                       ServeAs(t, "productNew.ini", endless);
                   },
                   "refused: the answer is longer than 1048576 bytes",
                   {}},
        AttackCase{"EndlessUpdaterManifest",
                   [](TrustChainTest& t) { ServeAs(t, "selfupdate.ini", QByteArray(2 * 1024 * 1024, ';')); },
                   "refused: the answer is longer than 1048576 bytes",
                   {}},
        AttackCase{"UnsignedUpdaterOfferIsNotEvenRead",
                   [](TrustChainTest& t) {
                       ServeAs(t, "selfupdate.ini",
                               "[files]\r\nversion=9.0\r\ncount=1\r\n[file.1]\r\nname=RUZuroRuzaza.exe\r\n"
                               "url=/updater/9.0/ruzuroruzaza.exe.zip\r\nversion=9.0\r\n");
                   },
                   "refused: no signature section",
                   {}},
        AttackCase{"PackageLongerThanSigned",
                   [](TrustChainTest& t) {
                       const QString package = t.Tree() + "/release/2.0/tlclient.exe.zip";
                       // The signed package stays intact at the start and 262144 bytes follow it.
                       // The expected message speaks of a limit passed, not of a wrong hash as for
                       // a changed byte.
                       WriteFile(package, ReadFile(package) + QByteArray(256 * 1024, 'x'));
                   },
                   "/release/2.0/tlclient.exe.zip passes its limit of",
                   {"/release/2.0/tlclient.exe.zip"}}),
    [](const ::testing::TestParamInfo<AttackCase>& param) { return std::string(param.param.name); });

TEST_F(TrustChainTest, TheUnsignedOffersVersionIsNeverLookedAt)
{
    ServeAs(*this, "selfupdate.ini", "[files]\r\nversion=9.0\r\ncount=0\r\n");
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_EQ(m_log.CountStartingWith("CheckSelfUpdate server version["), 0) << m_log.Dump();
    EXPECT_FALSE(m_engine.m_selfUpdatePending);
}

TEST_F(TrustChainTest, TheInstalledReleaseServedAgainIsNotReinstalled)
{
    InstallVersion20();
    // Even a forced update must not install the same release a second time.
    m_engine.SetForceUpdate(true);
    StartEngine();
    const std::map<QString, QByteArray> before = Snapshot();
    EXPECT_NE(m_engine.UpdateRun(), 0);
    EXPECT_EQ(m_success.count(), 0);
    EXPECT_EQ(m_fail.count(), 0) << "nothing failed: there is nothing to do";
    EXPECT_EQ(m_log.CountStartingWith("CheckUpdate the server offers the installed release 2 (version 2.0) again"), 1)
        << m_log.Dump();
    EXPECT_EQ(m_server.PackageRequests(), QStringList());
    // Needed beside the snapshot, which lists files and would miss an empty folder.
    EXPECT_FALSE(QFile::exists(Root() + "/new2.0"));
    EXPECT_EQ(Snapshot(), before);
}

// Going back to older content is a new publication of it: the next number, accepted as any
// later release, and from then on the release this installation keeps.
TEST_F(TrustChainTest, GoingBackIsPublishingTheOldContentAsANewRelease)
{
    InstallVersion20();
    // This publication gets number 3, above the installed release 2, so it is accepted although
    // the version goes down from 2.0 to 1.0. The number decides, not the version.
    ASSERT_EQ(Publish("1.0", Client("1.0")), 0);
    StartEngine();
    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    ASSERT_EQ(m_success.count(), 1);
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "1.0");
    // InstallVersion20 removed the 1.0 folder, so this file can only have been put there by the
    // run.
    EXPECT_EQ(ReadFile(Root() + "/1.0/TLClient.exe"), Client("1.0").at("TLClient.exe"));
    CIniReader record;
    record.Load(Root() + "/ReleaseRecord.ini");
    EXPECT_EQ(record.Value("release.42", "update"), "3");
}

TEST_F(TrustChainTest, ASelfUpdateKeepsTheUpdatersReleaseNumber)
{
    ASSERT_EQ(PublishUpdater("3.0"), 0);
    StartEngine();
    // After a self-update the engine ends its process, which here would be the test program. The
    // empty function lets it return, and the former one is put back right after the run.
    platform::EndProcessFunction previous = platform::SetEndProcessFunction([](int) {});
    m_engine.UpdateRun();
    platform::SetEndProcessFunction(previous);
    CIniReader record;
    record.Load(Root() + "/ReleaseRecord.ini");
    // The fixture does not write this file. The updater's number has a key of its own beside the
    // client's "update", so the two kinds are kept apart.
    EXPECT_EQ(record.Value("release.42", "updater"), "3") << m_log.Dump();
    EXPECT_EQ(ReadFile(Running() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe"), "#!/bin/sh\n# updater 3.0\n");
}

// Manifests published before release numbers, read by an updater without a key: the very same
// manifest served again is no update either.
TEST_F(TrustChainTest, AnUnnumberedInstalledManifestServedAgainIsNotReinstalled)
{
    // Takes off the signature section, and the lines below the [release] section. The same bytes
    // are then both served and installed, so that equality is left as the way to recognise the
    // manifest.
    QByteArray legacy = manifestsignature::SignedPart(ReadFile(Manifest()));
    const int start = legacy.indexOf("[release]");
    legacy.remove(start, legacy.indexOf("[file.1]") - start);
    WriteFile(Manifest(), legacy);
    QDir(Root() + "/1.0").removeRecursively();
    InstallVersion("2.0", Client("2.0"), legacy);
    m_engine.SetForceUpdate(true);
    StartEngine(false);
    const std::map<QString, QByteArray> before = Snapshot();
    EXPECT_NE(m_engine.UpdateRun(), 0);
    EXPECT_EQ(m_success.count(), 0);
    // The message speaks of the installed manifest, where the numbered case above speaks of the
    // installed release 2.
    EXPECT_EQ(m_log.CountStartingWith("CheckUpdate the server offers the installed manifest (version 2.0) again"), 1)
        << m_log.Dump();
    EXPECT_EQ(m_server.PackageRequests(), QStringList());
    EXPECT_EQ(Snapshot(), before);
}
