/*
 * Runs the three publisher commands: making a key pair, publishing a client release and publishing
 * an updater. Both publishing commands check their options first, pack into temporary files beside
 * the final place, compose and sign the manifests in memory, move the packages in and write the
 * manifests last, so that a manifest names files already there. The tree itself is the memory
 * between runs: the earlier manifests supply the next release number and the packages that can be
 * kept. An empty secret key stands for unsigned publishing throughout.
 */
#include "publisher.h"

#include "engine/manifestsignature.h"
#include "engine/releaseinfo.h"
#include "engine/reservednames.h"
#include "manifesttext.h"
#include "packaging.h"
#include "platform/files.h"
#include "platform/privatefile.h"
#include "platform/privateprofile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace publisher {

namespace {

// Used as given for the name inside the zip and in the manifest; the file and address in the tree
// use its lower-case form.
const char kUpdaterName[] = "RUZuroRuzaza.exe";

// Gives the exit code back, so a command can end with "return Fail(...)".
int Fail(const QString& message)
{
    std::fprintf(stderr, "publish: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// Requests arrive lower-cased (the updater lowers its whole URL), so the tree's folder and file
// names are lower case; only ASCII letters change.
QString AsciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lower;
}

// A file name as a URL path part: bytes other than letters, digits and "._-" percent-encoded.
QString UrlPart(const QString& name)
{
    // "my file.zip" becomes "my%20file.zip"; PublishedPackages decodes the address again to find
    // the file.
    return QString::fromLatin1(name.toUtf8().toPercentEncoding(QByteArray(), QByteArray("%")));
}

// The version serves as a folder name and goes into addresses without UrlPart, so the characters
// allowed are ones that need no encoding.
bool IsVersionName(const QString& version)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return allowed.match(version).hasMatch() && reservednames::IsUsableVersionFolderName(version);
}

// Capitals are refused here, so callers lower the broker id before asking.
bool IsBrokerName(const QString& broker)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_-]+$"));
    return allowed.match(broker).hasMatch();
}

// ok tells a file that cannot be opened from an empty one; the bytes returned are empty for both.
QByteArray ReadAll(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// The secret key of --key, or an error line; no key file: unsigned manifests.
bool LoadSecretKey(const QString& path, QByteArray* key, QString* reason)
{
    if (path.isEmpty())
        return true;
    bool readable = false;
    const QByteArray text = ReadAll(path, &readable);
    if (!readable) {
        *reason = QStringLiteral("cannot read the secret key %1").arg(path);
        return false;
    }
    *key = manifestsignature::DecodeKey(text, manifestsignature::kSecretKeyBytes);
    if (key->isEmpty()) {
        *reason = QStringLiteral("%1 holds no secret key written by \"publish keygen\"").arg(path);
        return false;
    }
    // A damaged key would sign releases that every updater refuses: its halves must belong
    // together and what it signs must verify, before anything is written.
    const QByteArray probe = manifestsignature::Sign("[files]\r\n", *key);
    if (!manifestsignature::SecretKeyIsWhole(*key) ||
        manifestsignature::Verify(probe, manifestsignature::PublicHalf(*key)) != manifestsignature::Verdict::Valid) {
        // The key already sits in the caller's variable; clearing it keeps a rejected key from
        // being used.
        key->clear();
        *reason = QStringLiteral("%1 is no whole secret key: its public half is not the one its seed gives").arg(path);
        return false;
    }
    return true;
}

// Writes through a temporary file renamed into place: a reader sees the old file or the new
// one, never part of one.
bool WriteWhole(const QString& path, const QByteArray& content, QString* reason)
{
    // The broker's folder is made here on its first publication; QSaveFile makes no folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    *reason = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// The release number of the manifest the tree holds at path; 0 when there is none (or it was
// published before release numbers).
qint64 PublishedNumber(const QString& path)
{
    bool readable = false;
    const QByteArray content = ReadAll(path, &readable);
    // An absent file gives empty content here and is sorted out by readable below. The number
    // counts only when the release section is well formed, so a first publication gets 0 + 1 = 1.
    const releaseinfo::Release release = releaseinfo::Read(manifestsignature::SignedPart(content));
    return readable && release.wellFormed ? release.number : 0;
}

// No expiry is expressed as a null QDateTime, for zero and negative days alike.
QDateTime ExpiryOf(int days)
{
    if (days <= 0)
        return QDateTime();
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds: 10:15:30.842 with 30 days gives 10:15:30 UTC thirty days on.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now.addDays(days);
}

// The manifest with its signature, checked against the key's public half before anything is
// written; empty (with a reason) when the check fails.
QByteArray Signed(const QByteArray& manifest, const QByteArray& secretKey, QString* reason)
{
    // Returning the manifest itself keeps empty free to mean failure: callers pass text that
    // starts with [files].
    if (secretKey.isEmpty())
        return manifest;
    const QByteArray signedText = manifestsignature::Sign(manifest, secretKey);
    if (manifestsignature::Verify(signedText, manifestsignature::PublicHalf(secretKey)) !=
        manifestsignature::Verdict::Valid) {
        *reason = QStringLiteral("the signature made with the secret key does not verify against its public key");
        return QByteArray();
    }
    return signedText;
}

// Every name below folder (and its own) as the updater takes names: false with the reason for
// the first that is none.
bool NamesArePortable(const QString& folder, QString* reason)
{
    // The filters match those used for listing and packing, so hidden files are checked too: they
    // would end up in a package like the others.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const char* why = reservednames::WhyNotAPortableName(it.fileName());
        if (why != nullptr) {
            *reason = QStringLiteral("\"%1\" is no name to publish: %2")
                          .arg(reservednames::PrintableName(path), QLatin1String(why));
            return false;
        }
    }
    return true;
}

// A package built under a temporary name beside its place in the tree.
struct Built
{
    manifesttext::Package package;
    QString temporaryPath;
    QString finalPath; // empty when an earlier release's identical file is kept
};

// Measures the finished zip rather than the files in it. Packing is deterministic, so equal
// content gives an equal sha256 and Release can compare by it.
bool Describe(const QString& path, manifesttext::Package* package)
{
    bool readable = false;
    const QByteArray bytes = ReadAll(path, &readable);
    package->md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    package->sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    package->size = bytes.size();
    return readable;
}

// The packages of the manifest now published, by name: a package whose bytes are unchanged
// keeps its address and its version, so updaters see it as unchanged and do not fetch it.
std::map<QString, manifesttext::Package> PublishedPackages(const QString& tree, const QString& manifestPath)
{
    std::map<QString, manifesttext::Package> published;
    CIniReader manifest;
    if (!manifest.Load(manifestPath))
        return published;
    const int count = manifest.Value(QStringLiteral("files"), QStringLiteral("count")).toInt();
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("file.%1").arg(i);
        // Holds just what Release takes over or compares; md5 and size stay unset in these
        // entries.
        manifesttext::Package package;
        package.name = manifest.Value(section, QStringLiteral("name"));
        package.url = manifest.Value(section, QStringLiteral("url"));
        package.version = manifest.Value(section, QStringLiteral("version"));
        package.sha256 = manifest.Value(section, QStringLiteral("sha256")).toLatin1();
        // "/release/2.0/my%20file.zip" turns into that path below the tree, with a space in it.
        // The file is hashed anew, so an entry whose file is gone or altered is left out and its
        // package published afresh; of two entries with one name the first counts.
        const QString file = tree + QByteArray::fromPercentEncoding(package.url.toUtf8());
        if (package.url.startsWith(QLatin1Char('/')) && !package.sha256.isEmpty() &&
            manifestsignature::Sha256OfFile(file) == package.sha256)
            published.emplace(package.name, package);
    }
    return published;
}

// May run after some packages were placed: a path that no longer exists is simply not removed.
void RemoveTemporaries(const std::vector<Built>& built)
{
    for (const Built& item : built)
        QFile::remove(item.temporaryPath);
}

// Puts the new packages in place; a file already there with the same bytes stays as it is.
bool PlacePackages(std::vector<Built>& built, QString* reason)
{
    for (Built& item : built) {
        // The manifest points at the earlier release's file, so the new copy is not needed.
        if (item.finalPath.isEmpty()) {
            QFile::remove(item.temporaryPath);
            continue;
        }
        // Release folders are shared between brokers: publishing 2.0 for a second broker can meet
        // the files of the first.
        if (manifestsignature::Sha256OfFile(item.finalPath) == item.package.sha256) {
            QFile::remove(item.temporaryPath);
            continue;
        }
        // Renamed over the old file: a reader finds the old package or the new one, never none.
        if (!platform::ReplacePath(item.temporaryPath, item.finalPath, nullptr)) {
            *reason = QStringLiteral("cannot put %1 in place").arg(item.finalPath);
            return false;
        }
    }
    return true;
}

// Gives "." for an entry without an --installpath, "plugins" for "plugins" and "./a.b/" for "a.b".
QString InstallPathText(const QString& folder)
{
    if (folder.isEmpty() || folder == QLatin1String("."))
        return QStringLiteral(".");
    // A "." in the text makes the updater drop its first character: "./a.b/" reads as "/a.b/".
    return folder.contains(QLatin1Char('.')) ? QStringLiteral("./") + folder + QLatin1Char('/') : folder;
}

// The pattern rules out absolute paths, backslashes and empty parts such as in "a//b". It would
// let ".." through, so each part must also pass as a portable name.
bool IsInstallFolder(const QString& folder)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$"));
    if (!allowed.match(folder).hasMatch())
        return false;
    for (const QString& part : folder.split(QLatin1Char('/')))
        if (!reservednames::IsPortableName(part))
            return false;
    return true;
}

bool ReadNotes(const QString& notesFile, QString* notes, QString* reason)
{
    // notes stays as the caller made it, empty, and the manifest gets no [updateinfo] section.
    if (notesFile.isEmpty())
        return true;
    bool readable = false;
    const QByteArray raw = ReadAll(notesFile, &readable);
    if (!readable) {
        *reason = QStringLiteral("cannot read the notes %1").arg(notesFile);
        return false;
    }
    return manifesttext::CleanNotes(raw, notes, reason);
}

// The updater's manifest offering no new updater, written when the tree has none yet or has
// only that one (so that it is signed with the key of this release).
bool WriteNoUpdaterManifest(const QString& path, const QString& broker, const QDateTime& expires,
                            const QByteArray& secretKey, QString* reason)
{
    CIniReader current;
    // A version other than "0" means an updater has been published, and a client release leaves
    // that manifest alone. With version 0 it is written again, one number higher and with a new
    // expiry.
    if (current.Load(path) && current.Value(QStringLiteral("files"), QStringLiteral("version")) != QLatin1String("0"))
        return true;
    // This number runs apart from the one the update and install manifests share.
    const QByteArray release =
        releaseinfo::Section(broker, releaseinfo::Kind::Updater, PublishedNumber(path) + 1, expires);
    const QByteArray manifest = Signed("[files]\r\nversion=0\r\ncount=0\r\n" + release, secretKey, reason);
    return !manifest.isEmpty() && WriteWhole(path, manifest, reason);
}

} // namespace

int Keygen(const QString& folder)
{
    const QString publicPath = folder + QStringLiteral("/release.pub");
    const QString secretPath = folder + QStringLiteral("/release.key");
    // One file of the pair is enough to refuse, since a newly made partner would not match it.
    if (QFileInfo::exists(publicPath) || QFileInfo::exists(secretPath))
        return Fail(QStringLiteral("%1 already holds a key pair; it is never overwritten").arg(folder));
    QByteArray publicKey;
    QByteArray secretKey;
    if (!QDir().mkpath(folder) || !manifestsignature::MakeKeyPair(&publicKey, &secretKey))
        return Fail(QStringLiteral("cannot make a key pair in %1").arg(folder));
    // Readable by its owner only, from the moment it exists.
    const bool written = platform::CreatePrivateFile(secretPath, manifestsignature::EncodeKey(secretKey) + '\n');
    // Overwritten before the result is tested, so the failure path covers it too.
    secretKey.fill('\0');
    if (!written)
        return Fail(QStringLiteral("cannot write %1").arg(secretPath));
    QString reason;
    // If the public half cannot be written, the secret file goes as well: left behind, it would
    // make the next attempt stop at the check for an existing pair.
    if (!WriteWhole(publicPath, manifestsignature::EncodeKey(publicKey) + '\n', &reason)) {
        QFile::remove(secretPath);
        return Fail(reason);
    }
    std::printf("public key %s (build the updater with -DTALVO_RELEASE_KEY=%s)\nsecret key %s (keep it off the server)\n",
                publicPath.toLocal8Bit().constData(), publicPath.toLocal8Bit().constData(),
                secretPath.toLocal8Bit().constData());
    return 0;
}

// Publishes each top-level entry of the source folder as one package. Nothing in the tree is
// touched until options, notes, key and names have passed; from the first packing on, a failure
// before the manifests are written removes the temporary files.
int Release(const ReleaseOptions& options)
{
    const QFileInfo source(options.source);
    if (!source.isDir())
        return Fail(QStringLiteral("no client folder at %1").arg(options.source));
    if (!IsVersionName(options.version))
        return Fail(QStringLiteral("\"%1\" is no version name: letters, digits, \".\", \"_\" and \"-\", "
                                   "not ending in \".\", and none of the installation's own names")
                        .arg(options.version));
    // "ABC" is accepted and published as "abc".
    const QString broker = AsciiLower(options.broker);
    if (!IsBrokerName(broker))
        return Fail(QStringLiteral("\"%1\" is no broker id: letters, digits, \"_\" and \"-\"").arg(options.broker));
    QString reason;
    QByteArray secretKey;
    QString notes;
    if (!LoadSecretKey(options.secretKeyFile, &secretKey, &reason) || !ReadNotes(options.notesFile, &notes, &reason))
        return Fail(reason);

    // Sorted by name, which fixes the order of the packages in the manifest.
    const QStringList entries = QDir(source.absoluteFilePath())
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    if (entries.isEmpty())
        return Fail(QStringLiteral("%1 is empty: nothing to publish").arg(options.source));
    if (!NamesArePortable(source.absoluteFilePath(), &reason))
        return Fail(reason);
    // Keys must match an entry's spelling exactly, case included: a mistyped one ends the run
    // rather than being silently ignored.
    for (auto it = options.installPaths.begin(); it != options.installPaths.end(); ++it) {
        if (!entries.contains(it.key()))
            return Fail(QStringLiteral("--installpath names %1, which is not in %2").arg(it.key(), options.source));
        if (!IsInstallFolder(it.value()))
            return Fail(QStringLiteral("--installpath %1=%2: the folder must be a relative path inside the version")
                            .arg(it.key(), it.value()));
    }

    const QString tree = QDir(options.tree).absolutePath();
    const QString brokerDir = tree + QStringLiteral("/brokers/") + broker;
    // 2.0-RC1 is stored below "/release/2.0-rc1/", while the manifest keeps the spelling 2.0-RC1.
    const QString releaseUrl = QStringLiteral("/release/") + AsciiLower(options.version) + QLatin1Char('/');
    const QString releaseDir = tree + releaseUrl;
    if (!QDir().mkpath(releaseDir))
        return Fail(QStringLiteral("cannot make %1").arg(releaseDir));
    // Taken before any package is placed: publishing the same version again may replace files
    // whose hashes are compared here.
    const auto published = PublishedPackages(tree, brokerDir + QStringLiteral("/productNew.ini"));

    std::vector<Built> built;
    QStringList fileNames;
    int kept = 0;
    for (const QString& entry : entries) {
        const QString fileName = AsciiLower(entry) + QStringLiteral(".zip");
        // "Data" and "data" would both become data.zip, and the second would overwrite the first.
        if (fileNames.contains(fileName)) {
            RemoveTemporaries(built);
            return Fail(QStringLiteral("two entries of %1 differ only in case: %2").arg(options.source, entry));
        }
        fileNames << fileName;
        Built item;
        item.package.name = entry + QStringLiteral(".zip");
        item.package.installpath = InstallPathText(options.installPaths.value(entry));
        // Beside its final place, e.g. ".data.zip.part" next to "data.zip", so placing it is a
        // rename within one folder.
        item.temporaryPath = releaseDir + QStringLiteral(".") + fileName + QStringLiteral(".part");
        // Listed before packing starts, so RemoveTemporaries also finds a half-made file.
        built.push_back(item);
        if (!packaging::PackEntry(source.absoluteFilePath() + QLatin1Char('/') + entry, item.temporaryPath, &reason) ||
            !Describe(item.temporaryPath, &built.back().package)) {
            RemoveTemporaries(built);
            return Fail(reason.isEmpty() ? QStringLiteral("cannot read back %1").arg(item.temporaryPath) : reason);
        }
        Built& current = built.back();
        const auto earlier = published.find(current.package.name);
        // When 2.1 is published with plugins.zip as in 2.0, the manifest keeps
        // /release/2.0/plugins.zip and version 2.0; finalPath stays empty, which tells
        // PlacePackages to drop the new copy.
        if (earlier != published.end() && earlier->second.sha256 == current.package.sha256) {
            current.package.url = earlier->second.url;
            current.package.version = earlier->second.version;
            ++kept;
        } else {
            current.package.url = releaseUrl + UrlPart(fileName);
            current.package.version = options.version;
            current.finalPath = releaseDir + fileName;
        }
    }

    std::vector<manifesttext::Package> packages;
    for (const Built& item : built)
        packages.push_back(item.package);
    // One number for the update and the installation manifest of a publication, above both
    // numbers before: an installation made from it knows which update manifests are older.
    const qint64 number = std::max(PublishedNumber(brokerDir + QStringLiteral("/productNew.ini")),
                                   PublishedNumber(brokerDir + QStringLiteral("/install.ini"))) + 1;
    // Worked out once, so both manifests expire at the same moment.
    const QDateTime expires = ExpiryOf(options.expiresDays);
    // Both manifests are finished before a package moves, so a signing failure leaves the
    // published files alone.
    const QByteArray updateManifest = Signed(
        manifesttext::Compose(options.version, packages, notes,
                              releaseinfo::Section(broker, releaseinfo::Kind::Update, number, expires)),
        secretKey, &reason);
    // Same packages, notes and number; the kind differs and lies within the signed text, so each
    // needs its own signature.
    const QByteArray installManifest = Signed(
        manifesttext::Compose(options.version, packages, notes,
                              releaseinfo::Section(broker, releaseinfo::Kind::Install, number, expires)),
        secretKey, &reason);
    if (updateManifest.isEmpty() || installManifest.isEmpty()) {
        RemoveTemporaries(built);
        return Fail(reason);
    }
    if (!PlacePackages(built, &reason)) {
        RemoveTemporaries(built);
        return Fail(reason);
    }
    // The update manifest goes last: until it is in place, updaters see the release before.
    if (!WriteNoUpdaterManifest(brokerDir + QStringLiteral("/selfupdate.ini"), broker, expires, secretKey, &reason) ||
        !WriteWhole(brokerDir + QStringLiteral("/install.ini"), installManifest, &reason) ||
        !WriteWhole(brokerDir + QStringLiteral("/productNew.ini"), updateManifest, &reason))
        return Fail(reason);
    std::printf("published %s for broker %s: %d packages (%d unchanged, kept from earlier releases) in %s%s\n",
                options.version.toLocal8Bit().constData(), broker.toLocal8Bit().constData(),
                static_cast<int>(built.size()), kept, releaseDir.toLocal8Bit().constData(),
                secretKey.isEmpty() ? ", unsigned" : ", signed");
    return 0;
}

// Publishes one program as the single package of the broker's selfupdate.ini. Unlike Release it
// does not look for an earlier identical package: the address follows the version given.
int Updater(const UpdaterOptions& options)
{
    const QFileInfo executable(options.executable);
    if (!executable.isFile())
        return Fail(QStringLiteral("no updater program at %1").arg(options.executable));
    if (!reservednames::IsUsableUpdaterName(executable.fileName()))
        return Fail(QStringLiteral("the updater must be named %1, not %2")
                        .arg(QLatin1String(kUpdaterName), executable.fileName()));
    // WriteNoUpdaterManifest reads "0" as no updater offered, so the next client release would
    // overwrite a manifest with that version.
    if (!IsVersionName(options.version) || options.version == QLatin1String("0"))
        return Fail(QStringLiteral("\"%1\" is no updater version (\"0\" means no new updater)").arg(options.version));
    const QString broker = AsciiLower(options.broker);
    if (!IsBrokerName(broker))
        return Fail(QStringLiteral("\"%1\" is no broker id: letters, digits, \"_\" and \"-\"").arg(options.broker));
    QString reason;
    QByteArray secretKey;
    if (!LoadSecretKey(options.secretKeyFile, &secretKey, &reason))
        return Fail(reason);

    const QString tree = QDir(options.tree).absolutePath();
    const QString fileName = AsciiLower(QLatin1String(kUpdaterName)) + QStringLiteral(".zip");
    const QString url = QStringLiteral("/updater/") + AsciiLower(options.version) + QLatin1Char('/') + fileName;
    Built item;
    item.finalPath = tree + url;
    item.temporaryPath = QFileInfo(item.finalPath).absolutePath() + QStringLiteral("/.") + fileName + QStringLiteral(".part");
    // Without ".zip", unlike the package names in Release.
    item.package.name = QLatin1String(kUpdaterName);
    item.package.url = url;
    item.package.installpath = QStringLiteral(".");
    item.package.version = options.version;
    // Packing needs the version folder to exist, since it opens its target there directly.
    QDir().mkpath(QFileInfo(item.finalPath).absolutePath());
    if (!packaging::PackFile(executable.absoluteFilePath(), QLatin1String(kUpdaterName), item.temporaryPath, &reason) ||
        !Describe(item.temporaryPath, &item.package)) {
        QFile::remove(item.temporaryPath);
        return Fail(reason.isEmpty() ? QStringLiteral("cannot read back %1").arg(item.temporaryPath) : reason);
    }
    // A list of one, for the helpers shared with Release. Copied only now, because PlacePackages
    // compares the sha256 that Describe has just filled in.
    std::vector<Built> built{item};
    const QString manifestPath = tree + QStringLiteral("/brokers/") + broker + QStringLiteral("/selfupdate.ini");
    // Counts on from selfupdate.ini alone, including numbers that WriteNoUpdaterManifest gave out.
    const QByteArray release = releaseinfo::Section(broker, releaseinfo::Kind::Updater,
                                                    PublishedNumber(manifestPath) + 1, ExpiryOf(options.expiresDays));
    const QByteArray manifest =
        Signed(manifesttext::Compose(options.version, {item.package}, QString(), release), secretKey, &reason);
    // Signing is judged first: with an empty manifest no package is placed.
    if (manifest.isEmpty() || !PlacePackages(built, &reason)) {
        RemoveTemporaries(built);
        return Fail(reason);
    }
    // Written last, when the package it names is in place; until then the earlier manifest stands.
    if (!WriteWhole(manifestPath, manifest, &reason))
        return Fail(reason);
    std::printf("published updater %s for broker %s at %s%s\n", options.version.toLocal8Bit().constData(),
                broker.toLocal8Bit().constData(), item.finalPath.toLocal8Bit().constData(),
                secretKey.isEmpty() ? ", unsigned" : ", signed");
    return 0;
}

} // namespace publisher
