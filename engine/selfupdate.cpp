#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/fileentry.h"
#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/processend.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdlib>

using pathutil::Local;

namespace {

const char kUpdaterName[] = "/RUZuroRuzaza.exe";
const char kPreviousUpdaterName[] = "/RUZuroRuzaza_Old.exe";

// The updater manifest of a folder as the downloader and the reader take it.
QByteArray UpdaterManifestPath(const QString& folder)
{
    return Local(QDir::toNativeSeparators(folder + QStringLiteral("/selfupdate.ini")));
}

QString UpdaterVersion(const QByteArray& manifestPath)
{
    CIniReader manifest;
    manifest.Load(QString::fromLocal8Bit(manifestPath));
    return manifest.Value(QStringLiteral("files"), QStringLiteral("version"));
}

// A small file as it was before the swap, so that a swap given up leaves it as it found it.
struct SavedFile
{
    explicit SavedFile(const QString& filePath) : path(filePath)
    {
        QFile file(path);
        existed = file.open(QIODevice::ReadOnly);
        if (existed)
            content = file.readAll();
    }
    void Restore() const
    {
        if (!existed) {
            platform::RemoveFile(path);
            return;
        }
        pathutil::WriteFileAtomically(path, content, pathutil::Durability::Flushed);
    }

    QString path;
    bool existed = false;
    QByteArray content;
};

} // namespace

int CTalvoUpdateImp::CheckSelfUpdate()
{
    const QByteArray localManifest = UpdaterManifestPath(m_strWorkDir);
    const QByteArray serverManifest = UpdaterManifestPath(m_strRunDir);

    if (!QFileInfo::exists(m_strRunDir) && !platform::MakeFolder(m_strRunDir)) {
        Trace(1, "<error>Create tmp folder fail, error code:[%d]", platform::LastErrorCode());
        emit SIGNAL_INSTALL_FAIL(QString());
        return -1;
    }

    // The offer's version is read only from a trusted answer.
    const int result = m_pDownloader != nullptr
                           ? FetchManifest(*m_pDownloader, 1, m_strRunDir + QStringLiteral("/selfupdate.ini"),
                                           "CheckSelfUpdate", releaseinfo::Kind::Updater)
                           : 1;
    if (result == kManifestRefused) {
        Trace(1, "<error>Get selfUpdate version info fail.");
        emit SIGNAL_INSTALL_FAIL(QString());
        return -1;
    }
    if (result != 0) {
        ReportManifestDownloadFailure(result);
        Trace(1, "<error>Get selfUpdate version info fail.");
        return -1;
    }

    const QString serverVersion = UpdaterVersion(serverManifest);
    const QString localVersion = UpdaterVersion(localManifest);
    Trace(3, "CheckSelfUpdate server version[%s] local version[%s]", Local(serverVersion).constData(),
          Local(localVersion).constData());
    if (serverVersion == localVersion || serverVersion == QLatin1String("0") || serverVersion.isEmpty())
        return 0;
    m_selfUpdatePending = true;
    return 1;
}

// The swap is all or nothing and leaves the folder with a working updater at every instant: the
// running updater is first copied to the previous updater's name, then the new one is written
// under a temporary name and renamed over the running one's file, and only then the local
// manifest takes the new version (a swap stopped before that repeats itself on the next start).
// When a step fails, the previous updater and its manifest are put back.
int CTalvoUpdateImp::FinishSelfUpdate()
{
    if (m_updateFiles.empty())
        return FailSelfUpdate("has no updater in its list");
    const QString name = m_updateFiles.front()->name;
    const QString running = m_strWorkDir + QLatin1String(kUpdaterName);
    const QString previous = m_strWorkDir + QLatin1String(kPreviousUpdaterName);
    const QString newExecutable = m_strWorkDir + QLatin1Char('/') + name;
    const QString staged = m_strRunDir + QStringLiteral("/unzipTmp/") + name;

    if (!QFileInfo(staged).isFile())
        return FailSelfUpdate("could not put the new updater in place");
    // Leftovers of a swap stopped earlier: none of them may stand in the way of this one.
    RestoreOrRemoveSetAsideFiles(m_strWorkDir);
    const bool keptPrevious = QFileInfo(running).isFile();
    int errorCode = 0;
    if (keptPrevious && !pathutil::ReplaceFileAtomically(running, previous, pathutil::Durability::Flushed, &errorCode)) {
        Trace(1, "<error>FinishSelfUpdate copy [%s] to [%s] fail, error code:[%d]", Local(running).constData(),
              Local(previous).constData(), errorCode);
        return FailSelfUpdate("could not keep the running updater");
    }
    if (!pathutil::ReplaceFileAtomically(staged, newExecutable, pathutil::Durability::Flushed, &errorCode) &&
        !(newExecutable == running && keptPrevious && SwapByRenamingTheRunningFile(staged))) {
        Trace(1, "<error>FinishSelfUpdate copy [%s] to [%s] fail, error code:[%d]", Local(staged).constData(),
              Local(newExecutable).constData(), errorCode);
        return FailSelfUpdate("could not put the new updater in place");
    }
    const SavedFile localManifest(m_strWorkDir + QStringLiteral("/selfupdate.ini"));
    if (!CopyFile(m_strRunDir + QStringLiteral("/selfupdate.ini"), localManifest.path)) {
        // The new updater would find the old version again and replace itself without end.
        localManifest.Restore();
        PutPreviousUpdaterBack(newExecutable, keptPrevious);
        return FailSelfUpdate("could not record the new updater's version");
    }

    KeepInstalledRelease(releaseinfo::Kind::Updater, localManifest.path);

    const QStringList arguments{m_strWorkDir, QStringLiteral("0"), QStringLiteral("1")};
    Trace(3, "start set arglist [%d] %d %d startpath[%s]", static_cast<int>(arguments.size()),
          arguments.at(1).toInt(), arguments.at(2).toInt(), Local(newExecutable).constData());
    if (!StartTakingOverUpdater(newExecutable, arguments)) {
        localManifest.Restore();
        PutPreviousUpdaterBack(newExecutable, keptPrevious);
        return FailSelfUpdate("could not start the new updater");
    }
    platform::EndProcess(0);
    return 0;
}

// Some systems refuse to replace the file of a running program but let it be renamed. There the
// running file moves over the previous updater's name (its copy is there already) and the new
// file, written and flushed beforehand, takes its place: the folder lacks the updater only
// between these two renames, and the root launcher finishes a swap stopped there before it
// starts the client (companions/updaterswap.cpp).
bool CTalvoUpdateImp::SwapByRenamingTheRunningFile(const QString& staged)
{
    const QString running = m_strWorkDir + QLatin1String(kUpdaterName);
    const QString previous = m_strWorkDir + QLatin1String(kPreviousUpdaterName);
    const QString temporary = pathutil::TemporaryNameFor(running);
    int errorCode = 0;
    if (!platform::CopyFileContent(staged, temporary, &errorCode) || !platform::FlushFile(temporary)) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (!platform::ReplacePath(running, previous, &errorCode)) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (!platform::RenamePath(temporary, running, &errorCode)) {
        platform::RenamePath(previous, running, nullptr);
        platform::RemoveFile(temporary);
        return false;
    }
    platform::SyncFolder(m_strWorkDir);
    Trace(3, "FinishSelfUpdate [%s] could not be replaced in place, it was renamed to [%s] first",
          Local(running).constData(), Local(previous).constData());
    return true;
}

// The kept copy is renamed back over the running updater's name in one step.
void CTalvoUpdateImp::PutPreviousUpdaterBack(const QString& newExecutable, bool bKeptPrevious)
{
    const QString running = m_strWorkDir + QLatin1String(kUpdaterName);
    if (newExecutable != running)
        platform::RemoveFile(newExecutable);
    if (!bKeptPrevious)
        return;
    int errorCode = 0;
    const bool putBack = platform::ReplacePath(m_strWorkDir + QLatin1String(kPreviousUpdaterName), running, &errorCode);
    platform::SyncFolder(m_strWorkDir);
    if (!putBack)
        Trace(1, "<error>FinishSelfUpdate could not put [%s] back, error code:[%d]", Local(running).constData(),
              errorCode);
}

int CTalvoUpdateImp::FailSelfUpdate(const char* reason)
{
    Trace(1, "<error>FinishSelfUpdate %s; the previous updater stays.", reason);
    emit SIGNAL_INSTALL_FAIL(QString());
    return -1;
}
