/*
 * Decides whether a server manifest may be used, and fetches it so that only an accepted one
 * reaches its final path. FetchManifest downloads to a temporary name, has
 * ManifestContentIsTrusted judge the bytes and then renames the file; ServerManifestIsTrusted
 * applies the same judgement to a file already on disk. The judgement checks the signature first,
 * when a release key is set, and then passes the release details to ReleaseIsAcceptable. The key
 * therefore has to be in place before the first fetch.
 */
#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/manifestsignature.h"
#include "engine/pathutil.h"
#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

using pathutil::Local;
using releaseinfo::Kind;

bool CTalvoUpdateImp::SetReleaseKey(const QByteArray& publicKey)
{
    // Only the length is checked. An empty array fails as well, so this method cannot switch
    // signature checking off once a key is set.
    if (publicKey.size() != manifestsignature::kPublicKeyBytes) {
        Trace(1, "<error>SetReleaseKey a key of %d bytes is no release key, kept the one before",
              static_cast<int>(publicKey.size()));
        return false;
    }
    m_releaseKey = publicKey;
    return true;
}

releaseinfo::Kind CTalvoUpdateImp::ProductManifestKind() const
{
    // Follows the current mode, so SetUpdateMode must have been called before a product manifest
    // is fetched or judged.
    return m_updateMode ? Kind::Update : Kind::Install;
}

int CTalvoUpdateImp::FetchManifest(CHTTPDownloader& downloader, int type, const QString& target, const char* operation,
                                   releaseinfo::Kind kind)
{
    const QString temporary = pathutil::TemporaryNameFor(target);
    // The caller's downloader is borrowed, so the limit is lifted again straight after the
    // download; otherwise it would also cut off later, larger transfers.
    downloader.SetSizeLimit(kManifestSizeLimit);
    const int result = downloader.Download(QueryUrl(type), Local(QDir::toNativeSeparators(temporary)).toStdString());
    const bool tooLong = downloader.SizeLimitPassed();
    downloader.SetSizeLimit(-1);
    // Tested before the download result, so an oversized answer is reported as kManifestRefused
    // and not as whatever code the aborted transfer returned.
    if (tooLong) {
        QFile::remove(temporary);
        Trace(1, "<error>%s manifest [%s] refused: the answer is longer than %lld bytes", operation,
              Local(QDir::toNativeSeparators(target)).constData(), kManifestSizeLimit);
        return kManifestRefused;
    }
    if (result != 0) {
        QFile::remove(temporary);
        return result;
    }
    QFile file(temporary);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Closed before the rename below, since Windows normally refuses to rename a file that is
    // still open.
    file.close();
    // The bytes in memory are judged before the target is touched, so a refusal leaves an earlier
    // manifest at that path as it was.
    if (!ManifestContentIsTrusted(content, QDir::toNativeSeparators(target), operation, kind)) {
        QFile::remove(temporary);
        return kManifestRefused;
    }
    int errorCode = 0;
    if (!platform::ReplacePath(temporary, target, &errorCode)) {
        QFile::remove(temporary);
        Trace(1, "<error>%s manifest [%s] not put in place, error code:[%d]", operation,
              Local(QDir::toNativeSeparators(target)).constData(), errorCode);
        // A failed rename counts as a refusal too, so a result of 0 means that the new manifest is
        // at the target.
        return kManifestRefused;
    }
    return 0;
}

// A manifest decides what is downloaded, run and installed: with a release key only one that
// the release manager signed is read any further.
bool CTalvoUpdateImp::ServerManifestIsTrusted(const QString& manifestPath, const char* operation, releaseinfo::Kind kind)
{
    QFile file(manifestPath);
    const bool readable = file.open(QIODevice::ReadOnly);
    // A file of exactly 1,048,576 bytes still passes; one byte more is refused before its content
    // is read into memory.
    if (readable && file.size() > kManifestSizeLimit) {
        Trace(1, "<error>%s manifest [%s] refused: longer than %lld bytes", operation, Local(manifestPath).constData(),
              kManifestSizeLimit);
        return false;
    }
    const QByteArray content = readable ? file.readAll() : QByteArray();
    return ManifestContentIsTrusted(content, manifestPath, operation, kind);
}

// With a key, the signature must be valid and release details must be present. Without one, a
// manifest lacking release details is accepted, but one that carries them is still held to broker,
// kind, number and expiry.
bool CTalvoUpdateImp::ManifestContentIsTrusted(const QByteArray& content, const QString& shownPath,
                                               const char* operation, releaseinfo::Kind kind)
{
    if (!m_releaseKey.isEmpty()) {
        const manifestsignature::Verdict verdict = manifestsignature::Verify(content, m_releaseKey);
        if (verdict != manifestsignature::Verdict::Valid) {
            Trace(1, "<error>%s manifest [%s] refused: %s", operation, Local(shownPath).constData(),
                  manifestsignature::VerdictText(verdict));
            return false;
        }
    }
    // Release details come from the signed part alone, not from the whole content.
    const releaseinfo::Release release = releaseinfo::Read(manifestsignature::SignedPart(content));
    // Without a key, manifests of every form are read as they always were.
    if (!release.present && m_releaseKey.isEmpty())
        return true;
    return ReleaseIsAcceptable(release, shownPath, operation, kind);
}

// Signed material of the same vendor is still refused when it is not this installation's next
// step: another broker's, another kind's, an older release than the one accepted, or expired.
bool CTalvoUpdateImp::ReleaseIsAcceptable(const releaseinfo::Release& release, const QString& shownPath,
                                          const char* operation, releaseinfo::Kind kind) const
{
    const QByteArray path = Local(shownPath);
    if (!release.present) {
        Trace(1, "<error>%s manifest [%s] refused: it carries no release number (published before release "
                 "numbers; publish it again)", operation, path.constData());
        return false;
    }
    if (!release.wellFormed) {
        Trace(1, "<error>%s manifest [%s] refused: a malformed release section", operation, path.constData());
        return false;
    }
    // Only the manifest's side is lowered here, so the match relies on BrokerIdText returning
    // lower case.
    if (release.broker.toLower() != BrokerIdText()) {
        Trace(1, "<error>%s manifest [%s] refused: published for broker [%s], this installation is broker [%s]",
              operation, path.constData(), Local(release.broker).constData(), Local(BrokerIdText()).constData());
        return false;
    }
    if (release.kind != QLatin1String(releaseinfo::KindName(kind))) {
        Trace(1, "<error>%s manifest [%s] refused: it is a manifest of kind [%s], not [%s]", operation,
              path.constData(), Local(release.kind).constData(), releaseinfo::KindName(kind));
        return false;
    }
    const qint64 installed = InstalledRelease(kind);
    // An equal number passes, so the installed release can be offered again: with 12 installed, 11
    // is refused while 12 and 13 go on.
    if (release.number < installed) {
        Trace(1, "<error>%s manifest [%s] refused: release %lld is older than release %lld this installation "
                 "has accepted",
              operation, path.constData(), static_cast<long long>(release.number), static_cast<long long>(installed));
        return false;
    }
    // A release without a valid expiry time does not expire. Both times are compared as moments,
    // so the local time zone has no effect, but the result does depend on this computer's clock.
    if (release.expires.isValid() && QDateTime::currentDateTimeUtc() > release.expires) {
        Trace(1, "<error>%s manifest [%s] refused: release %lld expired at %s", operation, path.constData(),
              static_cast<long long>(release.number), releaseinfo::ExpiryText(release.expires).toLatin1().constData());
        return false;
    }
    return true;
}

// A signed manifest gives each package's size: the download stops with a failure there, so an
// endless or padded answer fills no disk. Without a key the size is only a hint for the progress.
long long CTalvoUpdateImp::SignedSizeLimit(const FileEntry& entry) const
{
    // A negative limit means unlimited, so a negative size in the manifest is raised to 0: an
    // entry of -5 gives a limit of 0 bytes instead of lifting the limit.
    return HasReleaseKey() ? std::max<qint64>(0, entry.size) : -1;
}
