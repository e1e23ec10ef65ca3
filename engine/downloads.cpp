#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/packagedigests.h"
#include "engine/pathutil.h"
#include "platform/filechanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using pathutil::Local;

namespace {

// The carry-over of unchanged packages copies the file named like the package (without
// ".zip") from the running version's top folder; only such a package can stay on the server.
bool IsInstalledAtTheTop(const FileEntry& entry)
{
    const QString installpath = entry.installpath.trimmed();
    return installpath.isEmpty() || installpath == QLatin1String(".") || installpath == QLatin1String("./");
}

// A downloaded package whose digests are being computed.
struct PendingPackage {
    const FileEntry* entry = nullptr;
    QString localPath;
    std::future<PackageDigests> digests;
};

} // namespace

int CTalvoUpdateImp::DownloadFiles()
{
    emit SIGNAL_STARTDOWNLOAD();
    LeaveCarriedOverPackagesOut();
    // Each package is hashed on a worker while the next one downloads, and checked once that
    // download ends; the step ends only when every package has passed.
    PendingPackage pending;
    const auto checkPending = [&] {
        if (pending.entry == nullptr)
            return true;
        const bool passed = CheckPackageDigests(*pending.entry, pending.localPath, pending.digests.get());
        pending.entry = nullptr;
        return passed;
    };
    for (const FileEntry* entry : m_updateFiles) {
        const QString localPath =
            QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + pathutil::LastComponentOf(entry->url));
        // A package that lands on the file still being hashed waits for that check.
        if (pending.entry != nullptr && localPath.compare(pending.localPath, Qt::CaseInsensitive) == 0 &&
            !checkPending())
            return -1;
        std::string requestUrl = Local(entry->url).toStdString();
        if (requestUrl.find("http") == std::string::npos)
            requestUrl = m_strServerAddr + requestUrl;
        Trace(4, "<debug>Start to download file [%s] to [%s]", entry->url.toUtf8().constData(),
              Local(localPath).constData());
        const bool fetched =
            m_pDownloader != nullptr && m_pDownloader->Download(requestUrl, Local(localPath).toStdString()) == 0;
        if (!checkPending()) {
            // Fetched while the one before was hashed: never checked, so not kept.
            if (fetched)
                platform::RemoveFile(localPath);
            return -1;
        }
        if (!fetched)
            return -1;
        pending.entry = entry;
        pending.localPath = localPath;
        pending.digests = DigestPackageFileOnAWorker(localPath, PackageNeedsMd5(*entry), PackageNeedsSha256(*entry));
    }
    if (!checkPending())
        return -1;
    emit SIGNAL_ENDDOWNLOAD();
    return 0;
}

// A package whose version did not change is carried over from the running version after the
// install (copyAllNoNeedUpdateDicFiles), which replaces whatever was unpacked: fetching it
// would only cost time. It is fetched all the same when the running version lacks its file.
// The list then holds what is fetched and unpacked, and the total counts only those bytes.
void CTalvoUpdateImp::LeaveCarriedOverPackagesOut()
{
    if (m_selfUpdatePending || !m_updateMode)
        return;
    const auto carriedOver = [this](FileEntry* entry) {
        const auto unchanged = m_unchangedFiles.find(Local(entry->name).toStdString());
        if (unchanged == m_unchangedFiles.end() || unchanged->second != entry || !IsInstalledAtTheTop(*entry))
            return false;
        if (!QFileInfo(m_strClientDir + QLatin1Char('/') + entry->name).isFile()) {
            // Fetched like a changed package, and so no longer carried over: the carry-over of a
            // missing file would only set the fetched one aside.
            Trace(3, "DownloadFiles [%s] is unchanged but missing in the running version, fetched",
                  Local(entry->name).constData());
            m_changedFiles.emplace(unchanged->first, entry);
            m_unchangedFiles.erase(unchanged);
            return false;
        }
        Trace(3, "DownloadFiles [%s] is unchanged, carried over from the running version",
              Local(entry->name).constData());
        return true;
    };
    m_updateFiles.erase(std::remove_if(m_updateFiles.begin(), m_updateFiles.end(), carriedOver), m_updateFiles.end());
    m_totalDownloadSize = 0;
    for (const FileEntry* entry : m_updateFiles)
        m_totalDownloadSize += entry->size;
    Trace(4, "Total download size: %lld", static_cast<long long>(m_totalDownloadSize));
}

bool CTalvoUpdateImp::PackageNeedsMd5(const FileEntry& entry) const
{
    return !entry.md5.trimmed().isEmpty();
}

// Only a given SHA-256 needs the file read: with a release key a package without one fails
// unread.
bool CTalvoUpdateImp::PackageNeedsSha256(const FileEntry& entry) const
{
    return !entry.sha256.trimmed().isEmpty();
}

// Downloaded packages are unpacked and run: when the manifest gives a checksum the file must
// match it, and a file that does not is removed.
bool CTalvoUpdateImp::CheckPackageDigests(const FileEntry& entry, const QString& localPath, const PackageDigests& digests)
{
    if (!CheckPackageSha256(entry, localPath, digests.sha256))
        return false;
    if (!PackageNeedsMd5(entry)) {
        Trace(1, "<Info>DownloadFiles no MD5 given for [%s], accepted without a check", Local(entry.name).constData());
        return true;
    }
    const QByteArray& actual = digests.md5;
    if (actual.compare(entry.md5.trimmed().toLatin1(), Qt::CaseInsensitive) == 0)
        return true;
    Trace(1, "<error>DownloadFiles MD5 mismatch for [%s]: expected[%s] got[%s], file removed",
          Local(localPath).constData(), Local(entry.md5).constData(), actual.constData());
    platform::RemoveFile(localPath);
    return false;
}

// The SHA-256 of a signed manifest is what ties the package to the release: with a release
// key every package must carry one and match it. Without a key a given hash is checked too.
bool CTalvoUpdateImp::CheckPackageSha256(const FileEntry& entry, const QString& localPath, const QByteArray& actual)
{
    const QByteArray expected = entry.sha256.trimmed().toLatin1();
    if (expected.isEmpty() && !HasReleaseKey())
        return true;
    if (!expected.isEmpty() && actual.compare(expected, Qt::CaseInsensitive) == 0)
        return true;
    if (expected.isEmpty())
        Trace(1, "<error>DownloadFiles no SHA-256 given for [%s] in a signed manifest, file removed",
              Local(localPath).constData());
    else
        Trace(1, "<error>DownloadFiles SHA-256 mismatch for [%s]: expected[%s] got[%s], file removed",
              Local(localPath).constData(), expected.constData(), actual.constData());
    platform::RemoveFile(localPath);
    return false;
}
