#include "engine/talvoupdateimp.h"

#include "engine/packageunpacker.h"
#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "support/talvozipper.h"

#include <QDir>

using pathutil::Local;

namespace {

QString StagingFolder(const QString& runDir)
{
    return runDir + QStringLiteral("/unzipTmp");
}

} // namespace

// Unpacks every downloaded package of the update list into the run folder's staging folder,
// with the staging folder as the current directory while the zipper works. Packages the
// download has unpacked already as they passed their checks are waited for instead.
int CTalvoUpdateImp::UnZipFile()
{
    if (m_pEarlyUnpack != nullptr)
        return FinishEarlyUnpack();
    const QString staging = StagingFolder(m_strRunDir);
    platform::MakeFolders(staging);
    const pathutil::CCurrentDirGuard restoreCurrentDir;
    int errorCode = 0;
    if (!platform::SetCurrentFolder(staging, &errorCode)) {
        Trace(1, "<error>Set the unzip working folder fail. Error code: [%d]. path[%s]", errorCode,
              Local(staging).constData());
        return -1;
    }
    Trace(4, "UnZipFile start [%d]", static_cast<int>(m_updateFiles.size()));
    for (const FileEntry* entry : m_updateFiles) {
        const QString localName = pathutil::LastComponentOf(entry->url);
        const QString archive = QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + localName);
        Trace(4, "UnZipFile Start to extract file [%s] to [%s] size[%lld]", Local(archive).constData(),
              Local(staging).constData(), static_cast<long long>(entry->size));
        const int result = m_pZipper != nullptr ? m_pZipper->UnCompressZipFile(Local(archive).constData(), nullptr)
                                                : CTalvoZipper::CannotOpenArchive;
        if (result != CTalvoZipper::Ok) {
            Trace(1, "<error>Extract file fail. unzip file path[%s] result[%d] reason[%s]", Local(archive).constData(),
                  result, m_pZipper != nullptr ? Local(m_pZipper->FailureReason()).constData() : "no extractor");
            return -1;
        }
    }
    Trace(4, "UnZipFile end");
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(60);
    return 0;
}

// The download hands each package that passed its check to the unpacker, which unpacks it into
// the staging folder while the next ones download.
void CTalvoUpdateImp::StartEarlyUnpack()
{
    m_pEarlyUnpack.reset();
    if (m_pZipper == nullptr)
        return;
    const QString staging = StagingFolder(m_strRunDir);
    m_pEarlyUnpack = std::make_unique<CPackageUnpacker>(
        staging, [this](const FileEntry& entry, const QString& folder) { return UnpackPackage(entry, folder); },
        [this, staging](const FileEntry& entry) {
            Trace(1, "<error>Extract file fail. [%s] not moved into [%s]", Local(entry.name).constData(),
                  Local(staging).constData());
        });
}

// On an unpacking thread: the zipper is given the package's folder, the process's current
// directory stays as it is.
bool CTalvoUpdateImp::UnpackPackage(const FileEntry& entry, const QString& folder)
{
    const QString archive =
        QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + pathutil::LastComponentOf(entry.url));
    Trace(4, "UnZipFile Start to extract file [%s] to [%s] size[%lld]", Local(archive).constData(),
          Local(folder).constData(), static_cast<long long>(entry.size));
    if (!platform::MakeFolders(folder)) {
        Trace(1, "<error>Extract file fail. unzip file path[%s] folder[%s] cannot be made", Local(archive).constData(),
              Local(folder).constData());
        return false;
    }
    // A zipper of its own: several packages are unpacked at once, and a zipper keeps the reason
    // of its last failure.
    CTalvoZipper zipper;
    if (zipper.UnCompressZipFile(Local(archive).constData(), Local(QDir::toNativeSeparators(folder)).constData()) != 0) {
        Trace(1, "<error>Extract file fail. unzip file path[%s]", Local(archive).constData());
        return false;
    }
    return true;
}

int CTalvoUpdateImp::FinishEarlyUnpack()
{
    const std::unique_ptr<CPackageUnpacker> unpacker = std::move(m_pEarlyUnpack);
    Trace(4, "UnZipFile start [%d]", static_cast<int>(m_updateFiles.size()));
    if (!unpacker->Finish())
        return -1;
    Trace(4, "UnZipFile end");
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(60);
    return 0;
}
