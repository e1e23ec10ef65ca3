#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/packagedigests.h"
#include "engine/packagehasher.h"
#include "engine/packageunpacker.h"
#include "engine/partialdownloads.h"
#include "engine/pathutil.h"
#include "platform/filechanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

using pathutil::Local;

namespace {

// The carry-over of unchanged packages copies the file named like the package (without
// ".zip") from the running version's top folder; only such a package can stay on the server.
bool IsInstalledAtTheTop(const FileEntry& entry)
{
    const QString installpath = entry.installpath.trimmed();
    return installpath.isEmpty() || installpath == QLatin1String(".") || installpath == QLatin1String("./");
}

// The packages fetched and not yet checked, in list order, each with its hash still running:
// checked in that order, each as soon as its hash is done.
class CPendingChecks
{
public:
    using Check = std::function<bool(const FileEntry&, const QString&, const PackageDigests&)>;

    explicit CPendingChecks(Check check) : m_check(std::move(check)) {}
    // The packages never checked are not kept.
    ~CPendingChecks()
    {
        for (const Pending& package : m_packages)
            QFile::remove(package.localPath);
    }

    void Add(const FileEntry* entry, const QString& localPath, std::unique_ptr<CPackageHasher> hasher)
    {
        if (hasher != nullptr)
            hasher->Finish();
        m_packages.push_back({entry, localPath, std::move(hasher)});
    }

    // Checks the packages at the front whose hash is done, or every one when bWait; false at the
    // first that fails.
    bool CheckReady(bool bWait)
    {
        while (!m_packages.empty()) {
            const Pending& front = m_packages.front();
            if (!bWait && front.hasher != nullptr && !front.hasher->IsDone())
                return true;
            if (!CheckFront())
                return false;
        }
        return true;
    }

    // Checks every package up to the last one that lies at localPath: a download must not
    // write over a file before its check.
    bool CheckThrough(const QString& localPath)
    {
        const auto samePath = [&](const Pending& package) {
            return package.localPath.compare(localPath, Qt::CaseInsensitive) == 0;
        };
        const auto last = std::find_if(m_packages.rbegin(), m_packages.rend(), samePath);
        for (auto left = std::distance(last, m_packages.rend()); left > 0; --left)
            if (!CheckFront())
                return false;
        return true;
    }

private:
    struct Pending {
        const FileEntry* entry;
        QString localPath;
        std::unique_ptr<CPackageHasher> hasher; // null when no digest is asked for
    };

    bool CheckFront()
    {
        Pending front = std::move(m_packages.front());
        m_packages.pop_front();
        const PackageDigests digests = front.hasher != nullptr ? front.hasher->Digests() : PackageDigests();
        return m_check(*front.entry, front.localPath, digests);
    }

    Check m_check;
    std::deque<Pending> m_packages;
};

// Passes the written bytes on to the hasher (when there is one) and tells of every opening of
// the target first.
class CRecordingSink : public CWrittenSink
{
public:
    CRecordingSink(CWrittenSink* pInner, std::function<void()> onStarted)
        : m_pInner(pInner), m_onStarted(std::move(onStarted))
    {
    }
    void Started() override
    {
        m_onStarted();
        if (m_pInner != nullptr)
            m_pInner->Started();
    }
    void Written(const char* data, std::size_t size) override
    {
        if (m_pInner != nullptr)
            m_pInner->Written(data, size);
    }

private:
    CWrittenSink* m_pInner;
    std::function<void()> m_onStarted;
};

} // namespace

// Each package is hashed as its bytes arrive, on workers of its own, and checked as soon as its
// hash is done, while the next ones download; the step ends when every package has passed.
int CTalvoUpdateImp::DownloadFiles()
{
    emit SIGNAL_STARTDOWNLOAD();
    LeaveCarriedOverPackagesOut();
    // The updater's own package is fetched alone: the product's partial files wait for later.
    if (!m_selfUpdatePending)
        CPartialDownloads(PartialDownloadFolder()).KeepOnly(m_updateFiles);
    StartEarlyUnpack();
    const bool fetched = FetchAndCheckAll();
    // Kept only while it holds a partial file a later try can continue.
    CPartialDownloads(PartialDownloadFolder()).RemoveFolderIfEmpty();
    if (!fetched) {
        StopEarlyUnpack();
        return -1;
    }
    emit SIGNAL_ENDDOWNLOAD();
    return 0;
}

// A failed download unpacks nothing: what was unpacked while it went on is removed.
void CTalvoUpdateImp::StopEarlyUnpack()
{
    if (m_pEarlyUnpack == nullptr)
        return;
    m_pEarlyUnpack.reset();
    pathutil::RemoveTree(m_strRunDir + QStringLiteral("/unzipTmp"));
}

bool CTalvoUpdateImp::FetchAndCheckAll()
{
    CPendingChecks pending([this](const FileEntry& entry, const QString& localPath, const PackageDigests& digests) {
        if (!CheckPackageDigests(entry, localPath, digests))
            return false;
        if (m_pEarlyUnpack != nullptr)
            m_pEarlyUnpack->Add(entry);
        return true;
    });
    for (const FileEntry* entry : m_updateFiles) {
        const QString localPath =
            QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + pathutil::LastComponentOf(entry->url));
        if (!pending.CheckThrough(localPath))
            return false;
        std::unique_ptr<CPackageHasher> hasher;
        if (PackageNeedsMd5(*entry) || PackageNeedsSha256(*entry))
            hasher = std::make_unique<CPackageHasher>(PackageNeedsMd5(*entry), PackageNeedsSha256(*entry));
        if (!FetchPackage(*entry, localPath, hasher.get())) {
            // What was fetched before stays, once checked.
            pending.CheckReady(true);
            return false;
        }
        pending.Add(entry, localPath, std::move(hasher));
        if (!pending.CheckReady(false))
            return false;
    }
    return pending.CheckReady(true);
}

// Beside the run folders, which the clean-up of every run deletes.
QString CTalvoUpdateImp::PartialDownloadFolder() const
{
    return pathutil::ParentOf(m_strRunDir) + QLatin1Char('/') + QLatin1String(CPartialDownloads::kFolderName);
}

// Downloads one package into localPath; the hasher, when given, is told every byte written.
// The bytes go into the package's partial file first, which continues what an earlier try or
// run left, and which moves to localPath once complete.
bool CTalvoUpdateImp::FetchPackage(const FileEntry& entry, const QString& localPath, CPackageHasher* hasher)
{
    std::string requestUrl = Local(entry.url).toStdString();
    if (requestUrl.find("http") == std::string::npos)
        requestUrl = m_strServerAddr + requestUrl;
    Trace(4, "<debug>Start to download file [%s] to [%s]", entry.url.toUtf8().constData(),
          Local(localPath).constData());
    if (m_pDownloader == nullptr)
        return false;
    CPartialDownloads partials(PartialDownloadFolder());
    QDir().mkpath(PartialDownloadFolder());
    // The record is written as soon as an answer opens the file: a run ended in the middle of
    // the body (the user quits, the power goes) leaves a partial file the next run continues.
    CRecordingSink recording(hasher, [&] { partials.Remember(entry, m_pDownloader->LastTransfer().validator); });
    m_pDownloader->SetWrittenSink(&recording);
    m_pDownloader->SetSizeLimit(SignedSizeLimit(entry));
    const bool fetched = FetchWithRetries(entry, requestUrl, partials);
    m_pDownloader->SetSizeLimit(-1);
    m_pDownloader->SetWrittenSink(nullptr);
    if (!fetched)
        return false;
    if (!partials.MoveInto(entry, QDir::fromNativeSeparators(localPath))) {
        Trace(1, "<error>DownloadFiles [%s] could not be moved to [%s]", Local(partials.PathOf(entry)).constData(),
              Local(localPath).constData());
        return false;
    }
    return true;
}

// A try that failed on a reset, a close before the end or a time-out is followed by another,
// after a growing pause, which continues the partial file; the package fails when the tries are
// spent or a failure is of another kind.
bool CTalvoUpdateImp::FetchWithRetries(const FileEntry& entry, const std::string& requestUrl,
                                       CPartialDownloads& partials)
{
    const QByteArray name = Local(entry.name);
    const size_t tries = m_downloadRetryPausesMs.size() + 1;
    long long counted = 0; // bytes of the package the window has been told of
    for (size_t attempt = 1;; ++attempt) {
        if (FetchIntoPartialFile(entry, requestUrl, partials, counted))
            return true;
        const TransferReport& report = m_pDownloader->LastTransfer();
        const std::string reason = DescribeFailure(report);
        if (!report.Transient() || attempt == tries) {
            if (attempt > 1)
                Trace(1, "<error>DownloadFiles [%s] failed in try %d of %d: %s; no more tries", name.constData(),
                      static_cast<int>(attempt), static_cast<int>(tries), reason.c_str());
            return false;
        }
        const int pauseMs = m_downloadRetryPausesMs[attempt - 1];
        Trace(1, "<error>DownloadFiles [%s] failed in try %d of %d: %s; next try in %d ms", name.constData(),
              static_cast<int>(attempt), static_cast<int>(tries), reason.c_str(), pauseMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

// One download of the package into its partial file, continued where a validator vouches for
// the bytes there. An answer that broke the file (an error page written into it, a write that
// failed) leaves no partial file behind; the validator of any other answer is kept with it.
bool CTalvoUpdateImp::FetchIntoPartialFile(const FileEntry& entry, const std::string& requestUrl,
                                           CPartialDownloads& partials, long long& counted)
{
    const QString partialPath = QDir::toNativeSeparators(partials.PathOf(entry));
    CHTTPDownloader::ResumeFrom from = partials.ResumePoint(entry);
    from.nCounted = counted;
    if (from.nOffset > 0)
        Trace(3, "DownloadFiles [%s] continues its partial file from %lld bytes", Local(entry.name).constData(),
              from.nOffset);
    const int result = m_pDownloader->Download(requestUrl, Local(partialPath).toStdString(), from);
    const TransferReport& report = m_pDownloader->LastTransfer();
    counted = std::max(counted, report.nBodyBytes);
    if (result == 0)
        return true;
    if (report.BrokeTheFile())
        partials.Forget(entry);
    else if (report.nStatus != 0)
        partials.Remember(entry, report.validator);
    return false;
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
