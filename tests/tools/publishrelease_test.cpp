// The release publisher and the demo client, run as a release manager would run them.
#include "common/testsupport.h"
#include "engine/manifestsignature.h"
#include "platform/privateprofile.h"
#include "tools/publishtool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>


using testsupport::ReadFile;
using testsupport::RunPublish;
using testsupport::WriteFile;

namespace {

// Runs a script, given by its path below the source folder, under bash and passes its output
// through to the test's own. A script that cannot be started or is still running after 60 seconds
// gives -1, so a caller that compares the result with 0 sees a failure either way.
int RunScript(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(TALVO_SOURCE_DIR "/") + script} + arguments);
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

// Every test gets a fresh temporary folder holding a demo client and a key pair, and the accessors
// only derive paths inside it. No release tree is made here: it first appears when a test
// publishes something, so a test that needs an earlier release must publish it itself.
class PublishTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This has to come before the script runs, because the child process takes its environment
        // from this one at its start.
        qputenv("DEMO_LAUNCHER", TALVO_LAUNCHER_PATH); // the demo client ships this build's launcher
        // ASSERT rather than EXPECT: a fatal failure in SetUp keeps the test body from running
        // against a missing client or missing keys.
        ASSERT_EQ(RunScript("tools/demo/make-client.sh", {Client(), "2.0"}), 0);
        ASSERT_EQ(RunPublish({"keygen", Keys()}).exitCode, 0);
    }
    QString Client() const { return m_tmp.path() + "/client"; }
    QString Keys() const { return m_tmp.path() + "/keys"; }
    QString Tree(const QString& name = "tree") const { return m_tmp.path() + "/" + name; }
    // Reads and decodes the key file on each call, asking for the 32 bytes of a public key. It is
    // what the tests hand to Verify for manifests signed with the release.key beside it.
    QByteArray PublicKey() const { return manifestsignature::DecodeKey(ReadFile(Keys() + "/release.pub"), 32); }

    // Runs the release command on the demo client. The broker is passed as "Demo" while the tests
    // read the results below brokers/demo, so each call also relies on the publisher lower-casing
    // the id. Without a key in the extra arguments no --key is passed; an empty tree name stands
    // for the default tree.
    testsupport::PublishResult Release(const QString& version, const QStringList& extra = {},
                                       const QString& tree = QString())
    {
        return RunPublish(QStringList{"release", Client(), version, tree.isEmpty() ? Tree() : tree, "Demo"} + extra);
    }
    // Maps each file directly inside the folder to its bytes, without descending into subfolders.
    // The keys are bare file names, not paths, so that the packages of two different trees can be
    // compared with ==.
    std::map<QString, QByteArray> Packages(const QString& folder) const
    {
        std::map<QString, QByteArray> packages;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            packages[name] = ReadFile(folder + "/" + name);
        return packages;
    }

    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(PublishTest, EveryTopLevelEntryBecomesAVerifiedSignedPackage)
{
    // The notes start with a UTF-8 byte order mark and blank lines, use CRLF and end in a blank
    // line. The check on the signed part below expects all of that gone: two lines with plain line
    // feeds directly after the [updateinfo] tag.
    WriteFile(m_tmp.path() + "/notes.txt", "\xEF\xBB\xBF\r\n\r\n说明第一行\r\n第二行\r\n\r\n");
    const auto result = Release("2.0", {"--notes", m_tmp.path() + "/notes.txt", "--key", Keys() + "/release.key"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    const QByteArray text = ReadFile(Tree() + "/brokers/demo/productNew.ini");
    EXPECT_EQ(manifestsignature::Verify(text, PublicKey()), manifestsignature::Verdict::Valid);
    CIniReader manifest;
    manifest.Parse(text);
    EXPECT_EQ(manifest.Value("files", "version"), "2.0");
    // The loop below reads exactly the sections file.1 to file.4, so a different count has to end
    // the test here. The four are the client's top-level entries: three files, and the plugins
    // folder packed as one.
    ASSERT_EQ(manifest.Value("files", "count"), "4");
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        const QString section = QString("file.%1").arg(i);
        names << manifest.Value(section, "name");
        const QString url = manifest.Value(section, "url");
        EXPECT_EQ(url, url.toLower()) << "requests arrive lower-cased";
        // The url starts with a slash and is relative to the root of the tree, so appending it to
        // the tree's path gives the package on disk. Hashes and size are then computed from those
        // bytes, not taken from the publisher's output.
        const QByteArray bytes = ReadFile(Tree() + url);
        ASSERT_FALSE(bytes.isEmpty()) << url.toStdString();
        EXPECT_EQ(manifest.Value(section, "MD5"), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(manifest.Value(section, "sha256"), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(manifest.Value(section, "size").toLongLong(), bytes.size());
        EXPECT_EQ(manifest.Value(section, "installpath"), ".");
        EXPECT_EQ(manifest.Value(section, "version"), "2.0");
    }
    EXPECT_EQ(names, QStringList({"Start.exe.zip", "TLClient.exe.zip", "default.ini.zip", "plugins.zip"}))
        << "names keep their case: an unchanged package is carried over by its file's name";
    // The updater shows the text from the character after the tag's line end: no empty line
    // comes first, and the signature section is not part of it.
    EXPECT_TRUE(manifestsignature::SignedPart(text).endsWith("[updateinfo]\n说明第一行\n第二行\n"));
    // The installation manifest is the same publication of another kind.
    QByteArray installText = manifestsignature::SignedPart(text);
    // Only the kind line is changed, and the signed parts are compared because a signature over
    // different text differs. Were the kind line missing, the replacement would do nothing without
    // a word; the check for the whole [release] block that follows catches that.
    installText.replace("kind=update\r\n", "kind=install\r\n");
    EXPECT_TRUE(installText.contains("[release]\r\nbroker=demo\r\nkind=install\r\nnumber=1\r\n"));
    EXPECT_EQ(manifestsignature::SignedPart(ReadFile(Tree() + "/brokers/demo/install.ini")), installText);
    EXPECT_EQ(manifestsignature::Verify(ReadFile(Tree() + "/brokers/demo/install.ini"), PublicKey()),
              manifestsignature::Verdict::Valid);
    const QByteArray updater = ReadFile(Tree() + "/brokers/demo/selfupdate.ini");
    EXPECT_EQ(manifestsignature::Verify(updater, PublicKey()), manifestsignature::Verdict::Valid);
    CIniReader updaterManifest;
    updaterManifest.Parse(updater);
    // A release also writes a signed manifest for the updater when none has been published yet.
    // Its version is then 0, not the 2.0 of the release.
    EXPECT_EQ(updaterManifest.Value("files", "version"), "0");
    EXPECT_EQ(QDir(Tree() + "/release/2.0").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4)
        << "no temporary file stays";
}

TEST_F(PublishTest, PublishingTheSameFolderTwiceGivesByteIdenticalPackages)
{
    // Each run goes to a tree of its own. In one shared tree the second run could carry over the
    // packages of the first, and equal bytes would say nothing about how they are built.
    ASSERT_EQ(Release("2.0", {}, Tree("first")).exitCode, 0);
    // Time stamps and group or other permission bits are not part of a package.
    for (const QString& file : {QString("default.ini"), QString("TLClient.exe"), QString("plugins/quote.dll")}) {
        QFile source(Client() + "/" + file);
        // setFileTime works only on an open file, hence the open before it and the close before
        // the permissions are changed. The list takes in a file inside plugins, so the entries of
        // a packed folder are covered as well as single files.
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
        source.close();
        source.setPermissions(source.permissions() | QFileDevice::WriteGroup | QFileDevice::ReadOther);
    }
    ASSERT_EQ(Release("2.0", {}, Tree("second")).exitCode, 0);
    const auto first = Packages(Tree("first") + "/release/2.0");
    // Two empty maps would compare equal too, so the number of packages is checked before the
    // comparison.
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(Packages(Tree("second") + "/release/2.0"), first);
    EXPECT_EQ(ReadFile(Tree("second") + "/brokers/demo/productNew.ini"), ReadFile(Tree("first") + "/brokers/demo/productNew.ini"));
}

TEST_F(PublishTest, ALaterReleaseKeepsTheUnchangedPackagesAddressAndVersion)
{
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    // Of the four entries only default.ini changes between the two releases. Its package must
    // therefore be the only one with a 2.1 address and version, while the other three still point
    // into /release/2.0.
    WriteFile(Client() + "/default.ini", "[view]\r\ntheme=dark\r\n");
    ASSERT_EQ(Release("2.1", {"--key", Keys() + "/release.key"}).exitCode, 0);

    CIniReader manifest;
    manifest.Load(Tree() + "/brokers/demo/productNew.ini");
    EXPECT_EQ(manifest.Value("files", "version"), "2.1");
    std::map<QString, QString> urlAndVersion;
    for (int i = 1; i <= 4; ++i) {
        const QString section = QString("file.%1").arg(i);
        urlAndVersion[manifest.Value(section, "name")] =
            manifest.Value(section, "url") + " " + manifest.Value(section, "version");
    }
    EXPECT_EQ(urlAndVersion, (std::map<QString, QString>{{"Start.exe.zip", "/release/2.0/start.exe.zip 2.0"},
                                                         {"TLClient.exe.zip", "/release/2.0/tlclient.exe.zip 2.0"},
                                                         {"default.ini.zip", "/release/2.1/default.ini.zip 2.1"},
                                                         {"plugins.zip", "/release/2.0/plugins.zip 2.0"}}));
    // The packages carried over are not copied: the folder of the new version holds just the
    // changed one. The folder of an older release therefore has to stay for as long as a manifest
    // refers to it.
    EXPECT_EQ(QDir(Tree() + "/release/2.1").entryList(QDir::Files), QStringList({"default.ini.zip"}));
}

TEST_F(PublishTest, AnInstallPathPlacesAnEntryInsideTheVersion)
{
    ASSERT_EQ(Release("2.0", {"--installpath", "plugins=modules/x64", "--installpath", "default.ini=conf.d"}).exitCode, 0);
    CIniReader manifest;
    manifest.Load(Tree() + "/brokers/demo/productNew.ini");
    std::map<QString, QString> installpaths;
    // Collected by package name, so the checks do not depend on the order of the sections. A name
    // missing from the manifest reads as an empty string from the map and fails its comparison.
    for (int i = 1; i <= 4; ++i)
        installpaths[manifest.Value(QString("file.%1").arg(i), "name")] =
            manifest.Value(QString("file.%1").arg(i), "installpath");
    EXPECT_EQ(installpaths["plugins.zip"], "modules/x64");
    EXPECT_EQ(installpaths["default.ini.zip"], "./conf.d/") << "a \".\" in the path needs the \"./\" form";
    EXPECT_EQ(installpaths["Start.exe.zip"], ".");
}

TEST_F(PublishTest, BadInputFailsClearlyAndLeavesTheTreeAsItWas)
{
    // One good release comes first, so there is a manifest that a refused command could damage.
    // The refused commands name version 3.0 or an invalid version, which is why a release/3.0
    // folder at the end would mean that one of them had written something.
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    const QByteArray published = ReadFile(Tree() + "/brokers/demo/productNew.ini");
    WriteFile(m_tmp.path() + "/garbage.key", "not a key\n");
    // The second line of these notes looks like a section header. Copied into the manifest as it
    // stands, it would open another [files] section with a setting of its own.
    WriteFile(m_tmp.path() + "/section-notes.txt", "新功能\n[files]\ncouldignore=0\n");
    struct Case
    {
        QStringList arguments;
        QString message;
    };
    const QString tree = Tree();
    // Each row has one thing wrong and names a part of the message it must give, so a command
    // refused for another reason still fails the test. The two updater rows separate the checks:
    // the first names an existing kind of program that is not the updater, the second has the
    // right name but no file behind it.
    const Case cases[] = {
        {{"release", m_tmp.path() + "/no-such-client", "3.0", tree, "demo"}, "no client folder at"},
        {{"release", Client(), "../x", tree, "demo"}, "is no version name"},
        {{"release", Client(), "bak", tree, "demo"}, "is no version name"},
        {{"release", Client(), "3.0.", tree, "demo"}, "is no version name"},
        {{"release", Client(), "3 0", tree, "demo"}, "is no version name"},
        {{"release", Client(), "3.0", tree, "de/mo"}, "is no broker id"},
        {{"release", Client(), "3.0", tree, "demo", "--key", m_tmp.path() + "/missing.key"}, "cannot read the secret key"},
        {{"release", Client(), "3.0", tree, "demo", "--key", m_tmp.path() + "/garbage.key"}, "holds no secret key"},
        {{"release", Client(), "3.0", tree, "demo", "--key", Keys() + "/release.pub"}, "holds no secret key"},
        {{"release", Client(), "3.0", tree, "demo", "--notes", m_tmp.path() + "/section-notes.txt"},
         "would read as a manifest section"},
        {{"release", Client(), "3.0", tree, "demo", "--installpath", "nothing=x"}, "not in"},
        {{"release", Client(), "3.0", tree, "demo", "--installpath", "plugins=/opt"}, "relative path"},
        {{"release", Client(), "3.0", tree, "demo", "--installpath", "plugins=../up"}, "relative path"},
        {{"updater", m_tmp.path() + "/client/TLClient.exe", "3.0", tree, "demo"}, "the updater must be named"},
        {{"updater", m_tmp.path() + "/RUZuroRuzaza.exe", "3.0", tree, "demo"}, "no updater program at"},
        {{"keygen", Keys()}, "already holds a key pair"},
    };
    for (const Case& c : cases) {
        const auto result = RunPublish(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.output.startsWith("publish: ") && result.output.contains(c.message))
            << c.arguments.join(' ').toStdString() << ": " << result.output.toStdString();
    }
    EXPECT_EQ(ReadFile(Tree() + "/brokers/demo/productNew.ini"), published);
    EXPECT_FALSE(QFileInfo::exists(Tree() + "/release/3.0")) << "nothing of a refused release is written";
    // Exit code 2 stands for a command line that cannot be understood, here one with its version,
    // tree and broker missing. Input that is understood but refused gives 1 in the tests below.
    EXPECT_EQ(RunPublish({"release", Client()}).exitCode, 2) << "a wrong command line shows the usage";
}

TEST_F(PublishTest, KeygenKeepsTheSecretKeyToItsOwner)
{
    // The mask keeps just the group and other bits for reading and writing; the result must be the
    // empty set. What the owner may do is left open here.
    EXPECT_EQ(QFileInfo(Keys() + "/release.key").permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(PublicKey().size(), 32);
    EXPECT_EQ(manifestsignature::DecodeKey(ReadFile(Keys() + "/release.key"), 64).size(), 64);
}

TEST_F(PublishTest, TheUpdatersManifestOffersTheSignedProgram)
{
    // The program's file name matters, since the updater command refuses any other name.
    WriteFile(m_tmp.path() + "/build/RUZuroRuzaza.exe", "updater 3");
    const auto result = RunPublish({"updater", m_tmp.path() + "/build/RUZuroRuzaza.exe", "3.0", Tree(), "Demo", "--key",
                                    Keys() + "/release.key"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QByteArray text = ReadFile(Tree() + "/brokers/demo/selfupdate.ini");
    EXPECT_EQ(manifestsignature::Verify(text, PublicKey()), manifestsignature::Verdict::Valid);
    CIniReader manifest;
    manifest.Parse(text);
    EXPECT_EQ(manifest.Value("files", "version"), "3.0");
    EXPECT_EQ(manifest.Value("file.1", "name"), "RUZuroRuzaza.exe");
    // The manifest's name is that of the program itself, without .zip, but the url leads to a zip
    // package. The hash is that of the package, not of the program inside.
    const QString package = Tree() + manifest.Value("file.1", "url");
    EXPECT_EQ(manifest.Value("file.1", "sha256"), manifestsignature::Sha256OfFile(package));
    QProcess unzip;
    // With -Z unzip acts as zipinfo, and -l gives the long listing with the Unix permissions of
    // each entry. If unzip is not installed, waitForFinished returns false and the test fails
    // rather than being skipped.
    unzip.start("unzip", {"-Z", "-l", package});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_TRUE(unzip.readAll().contains("-rwxr-xr-x")) << "the new updater can be started";

    // A later release leaves the updater's manifest alone.
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    EXPECT_EQ(ReadFile(Tree() + "/brokers/demo/selfupdate.ini"), text);
}

namespace {

// Lists the entry names of an archive through libzip, sorted. An archive that cannot be opened
// gives an empty list, which the callers' contains checks then report. The names belong to the
// archive, so they are copied into QStrings before zip_close.
QStringList ZipEntryNames(const QString& path)
{
    QStringList names;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, i, 0));
    zip_close(archive);
    names.sort();
    return names;
}

// The whole tree as bytes, to see that a refused publication wrote nothing.
std::map<QString, QByteArray> TreeContent(const QString& tree)
{
    std::map<QString, QByteArray> files;
    // Hidden files are included, so a temporary file left under a dotted name shows up as a
    // difference. Folders are not recorded themselves: an empty one leaves the map unchanged.
    QDirIterator it(tree, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = ReadFile(path);
    }
    return files;
}

} // namespace

// The release ships the updater folder with the programs the installation's links name.
TEST_F(PublishTest, AnUpdaterFolderIsShippedAsTheReleasesRUZuroRuzazaDir)
{
    // The folder is called "updater" on purpose: the name inside the release must come from the
    // publisher, not from the folder given. Each file holds its own name as content.
    const QString updater = m_tmp.path() + "/updater";
    for (const char* program : {"RUZuroRuzaza.exe", "TLRollback.exe", "TLUnInstall.exe", "platforms/qwindows.dll"})
        WriteFile(updater + "/" + program, program);
    const auto result = Release("2.0", {"--updater-folder", updater});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    CIniReader manifest;
    manifest.Load(Tree() + "/brokers/demo/productNew.ini");
    ASSERT_EQ(manifest.Value("files", "count"), "5");
    QString url;
    // The client's four entries and the updater folder make five. If no section has the expected
    // name, url stays empty and the ASSERT after the loop stops the test before an archive is
    // opened.
    for (int i = 1; i <= 5; ++i) {
        if (manifest.Value(QString("file.%1").arg(i), "name") == "RUZuroRuzazaDir.zip")
            url = manifest.Value(QString("file.%1").arg(i), "url");
    }
    ASSERT_EQ(url, "/release/2.0/ruzuroruzazadir.zip");
    const QStringList entries = ZipEntryNames(Tree() + url);
    for (const char* program : {"RUZuroRuzaza.exe", "TLRollback.exe", "TLUnInstall.exe", "platforms/qwindows.dll"})
        EXPECT_TRUE(entries.contains(QString("RUZuroRuzazaDir/") + program)) << entries.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Client() + "/RUZuroRuzazaDir")) << "the client folder is left as it was";
}

TEST_F(PublishTest, AnUpdaterFolderWithoutTheUpdaterOrBesideAnotherOneIsRefused)
{
    const QString empty = m_tmp.path() + "/empty";
    QDir().mkpath(empty);
    auto result = Release("2.0", {"--updater-folder", empty});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.startsWith("publish: --updater-folder " + empty + " holds no RUZuroRuzaza.exe"))
        << result.output.toStdString();
    // With the program now in place the first refusal no longer applies, so the second run reaches
    // the check for a client that already has such a folder. No release succeeds in this test,
    // hence no manifest may exist at its end.
    WriteFile(empty + "/RUZuroRuzaza.exe", "updater");
    WriteFile(Client() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "the client's own");
    result = Release("2.0", {"--updater-folder", empty});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("has an updater folder of its own")) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Tree() + "/brokers/demo/productNew.ini"));
}

// One name rule for the publisher and the updater: a name the updater would refuse, or one that
// would change what the manifest says, is never published, wherever it lies in the folder.
TEST_F(PublishTest, NamesTheUpdaterWouldNotTakeAreRefused)
{
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    const std::map<QString, QByteArray> before = TreeContent(Tree());
    // All these names can be created on Linux, where the publisher runs here. The first one holds
    // line breaks: written into a manifest unchanged, it would add a [file.9] section. Others lie
    // inside plugins, which is packed as one archive, so the names within a folder must be checked
    // as well as the top-level ones.
    const struct
    {
        const char* path; // inside the client folder
        const char* reason;
    } cases[] = {
        {"evil.exe\r\n[file.9]\r\nname=x", "it holds a control character"},
        {"plugins/tab\there.dll", "it holds a control character"},
        {"back\\slash.dll", "it holds a character Windows refuses"},
        {"plugins/col:on.dll", "it holds a character Windows refuses"},
        {"..dots", "it begins or ends with a dot or a space"},
        {".hidden", "it begins or ends with a dot or a space"},
        {"plugins/trailing.", "it begins or ends with a dot or a space"},
        {"trailing ", "it begins or ends with a dot or a space"},
        {" leading", "it begins or ends with a dot or a space"},
        {"CON", "it is a Windows device name"},
        {"plugins/lpt1.dll", "it is a Windows device name"},
        {"nul.txt", "it is a Windows device name"},
    };
    for (const auto& c : cases) {
        const QString bad = Client() + "/" + QString::fromUtf8(c.path);
        ASSERT_TRUE(WriteFile(bad, "x")) << c.path;
        const auto result = Release("3.0", {"--key", Keys() + "/release.key"});
        EXPECT_EQ(result.exitCode, 1) << c.path;
        EXPECT_TRUE(result.output.startsWith("publish: ") && result.output.contains("is no name to publish: ") &&
                    result.output.contains(c.reason))
            << c.path << ": " << result.output.toStdString();
        EXPECT_EQ(result.output.count('\n'), 1) << "one line, the name's control characters shown as \\xNN";
        // The bad file has to go before the next round. Otherwise the next release could be
        // refused for this name and not for the one under test.
        QFile::remove(bad);
        EXPECT_EQ(TreeContent(Tree()), before) << c.path;
    }
    // The same rule applied to each part of an install path: a dot at the start or end, a device
    // name, a step upwards, and in a//b an empty part. The client folder is clean again by now, so
    // the path alone causes the refusal.
    for (const char* folder : {"..", "x./y", "mods.", "a/../b", ".x", "con", "a//b"}) {
        const auto result = Release("3.0", {"--installpath", QStringLiteral("plugins=") + folder});
        EXPECT_EQ(result.exitCode, 1) << folder;
        EXPECT_TRUE(result.output.contains("relative path inside the version")) << folder << result.output.toStdString();
    }
    EXPECT_EQ(TreeContent(Tree()), before);
}

TEST_F(PublishTest, ADamagedSecretKeySignsNothing)
{
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    const std::map<QString, QByteArray> before = TreeContent(Tree());
    const QByteArray secret = manifestsignature::DecodeKey(ReadFile(Keys() + "/release.key"), 64);
    ASSERT_EQ(secret.size(), 64);
    // Bits are counted from the start of the 64 bytes. 3 is bit 3 of byte 0; 8 * 40 + 1 = 321 is
    // bit 1 of byte 40, which lies past the 32 bytes of the seed.
    for (const int bit : {3, 8 * 40 + 1}) { // one bit of the seed, one of the public half
        QByteArray flipped = secret;
        flipped[bit / 8] = static_cast<char>(flipped.at(bit / 8) ^ (1 << (bit % 8)));
        const QString path = m_tmp.path() + QStringLiteral("/flipped-%1.key").arg(bit);
        // The changed key is encoded again, so the file is well formed and of the right length.
        // Only the comparison of its two halves can find the damage.
        WriteFile(path, manifestsignature::EncodeKey(flipped) + "\n");
        for (const QStringList& command :
             {QStringList{"release", Client(), "3.0", Tree(), "demo", "--key", path},
              QStringList{"updater", Client() + "/TLClient.exe", "3.0", Tree(), "demo", "--key", path}}) {
            QStringList arguments = command;
            // The updater command accepts only a program with the updater's own name, so the path
            // in position 1 is replaced. With TLClient.exe it would be refused for the name, and
            // the key would not be what is tested.
            if (arguments.first() == "updater") {
                WriteFile(m_tmp.path() + "/build/RUZuroRuzaza.exe", "updater 3");
                arguments[1] = m_tmp.path() + "/build/RUZuroRuzaza.exe";
            }
            const auto result = RunPublish(arguments);
            EXPECT_EQ(result.exitCode, 1) << bit;
            EXPECT_TRUE(result.output.contains("is no whole secret key: its public half is not the one its seed gives"))
                << result.output.toStdString();
        }
    }
    EXPECT_EQ(TreeContent(Tree()), before) << "nothing is written with a damaged key";
    EXPECT_FALSE(QFileInfo::exists(Tree() + "/release/3.0"));
}

TEST_F(PublishTest, TheSecretKeyIsCreatedForItsOwnerOnlyWhateverTheUmask)
{
    // The umask must be set in the process that becomes the publisher, so this goes through sh and
    // not RunPublish. The first argument after the command string is $0, the program, and the next
    // is $1, the key folder; exec replaces the shell, so the exit code is the publisher's.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // umask 0 would give a file opened with the default mode to everyone.
    process.start("sh", {"-c", QStringLiteral("umask 000 && exec \"$0\" keygen \"$1\""), QStringLiteral(TALVO_PUBLISH_PATH),
                         m_tmp.path() + "/open-keys"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    EXPECT_EQ(QFileInfo(m_tmp.path() + "/open-keys/release.key").permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther |
                   QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_EQ(manifestsignature::DecodeKey(ReadFile(m_tmp.path() + "/open-keys/release.key"), 64).size(), 64);
}

// Each publication of a kind takes the next number, inside the signed part; --expires puts the
// moment it ends there too.
TEST_F(PublishTest, EveryPublicationTakesTheNextReleaseNumber)
{
    // Parses the signed part alone. A number or expiry written outside it would read as empty and
    // fail the checks, which shows that the signature covers both. An absent expires also reads as
    // empty, as the first release expects.
    const auto releaseOf = [this](const char* name) {
        CIniReader manifest;
        manifest.Parse(manifestsignature::SignedPart(ReadFile(Tree() + "/brokers/demo/" + name)));
        return QStringList{manifest.Value("release", "broker"), manifest.Value("release", "kind"),
                           manifest.Value("release", "number"), manifest.Value("release", "expires")};
    };
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key"}).exitCode, 0);
    EXPECT_EQ(releaseOf("productNew.ini"), QStringList({"demo", "update", "1", ""}));
    EXPECT_EQ(releaseOf("install.ini"), QStringList({"demo", "install", "1", ""}));
    EXPECT_EQ(releaseOf("selfupdate.ini"), QStringList({"demo", "updater", "1", ""}));

    // The second of slack allows for an expiry written in whole seconds: a run at 12:00:00.7 may
    // write 12:00:00, which is earlier than the moment taken here. The upper bound is taken after
    // the run, so its duration does not matter.
    const QDateTime before = QDateTime::currentDateTimeUtc().addDays(30).addSecs(-1);
    // The version is again 2.0, yet the number goes from 1 to 2: it counts publications, not
    // versions.
    ASSERT_EQ(Release("2.0", {"--key", Keys() + "/release.key", "--expires", "30"}).exitCode, 0);
    const QStringList second = releaseOf("productNew.ini");
    EXPECT_EQ(second.mid(0, 3), QStringList({"demo", "update", "2"}));
    const QDateTime expires = QDateTime::fromString(second.at(3), Qt::ISODate);
    EXPECT_TRUE(expires >= before && expires <= QDateTime::currentDateTimeUtc().addDays(30)) << second.at(3).toStdString();
    EXPECT_EQ(releaseOf("install.ini").at(2), "2");

    WriteFile(m_tmp.path() + "/build/RUZuroRuzaza.exe", "updater 3");
    ASSERT_EQ(RunPublish({"updater", m_tmp.path() + "/build/RUZuroRuzaza.exe", "3.0", Tree(), "demo", "--key",
                          Keys() + "/release.key"})
                  .exitCode,
              0);
    // The number is 3 although this is the first updater published here, because the two releases
    // before it count for this manifest too.
    EXPECT_EQ(releaseOf("selfupdate.ini").mid(0, 3), QStringList({"demo", "updater", "3"}));
    // Zero, negative, non-numeric, fractional and too large numbers of days are all treated as a
    // wrong command line, hence exit code 2 and not 1.
    for (const char* days : {"0", "-1", "x", "1.5", "36501"})
        EXPECT_EQ(Release("2.0", {"--expires", days}).exitCode, 2) << days;
}
