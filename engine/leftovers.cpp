#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using pathutil::Local;

// A run stopped at any instant (a power cut, the process ended) leaves working folders and
// half-made files behind. The next run removes them before it starts its own work.

namespace {

bool IsRunFolderName(const QString& name)
{
    static const QRegularExpression runFolder(QStringLiteral("^[0-9]{9,14}$"));
    return runFolder.match(name).hasMatch();
}

// Version folders a run builds and gives up: "new<version>" beside a running version of that
// name, and folders set aside with the suffix "_old". A version folder gets its layout marker
// as soon as it is made; a folder of such a name without one (and not empty) is somebody
// else's and stays.
bool IsSetAsideVersionFolder(const QFileInfo& folder)
{
    const QString name = folder.fileName();
    if (!name.startsWith(QLatin1String("new")) && !name.endsWith(QLatin1String("_old")))
        return false;
    return name.startsWith(QLatin1String("TLClient_NewDirConstructure")) ||
           QFileInfo::exists(folder.filePath() + QStringLiteral("/IsNewDirConstructure.ini")) ||
           pathutil::FolderEntries(folder.filePath()).isEmpty();
}

} // namespace

void CTalvoUpdateImp::RemoveStoppedRunLeftovers()
{
    RemoveStaleRunFolders();
    RestoreOrRemoveSetAsideFiles(m_strWorkDir);
    const QString root = pathutil::ParentOf(m_strClientDir);
    if (root.isEmpty() || !QFileInfo::exists(root + QStringLiteral("/start.ini")))
        return; // only a new-layout root holds nothing but the launcher and version folders
    RestoreOrRemoveSetAsideFiles(root);
    RemoveUnrecordedVersionFolders(root);
}

// Working folders of earlier runs below the updater folder. This run's own folder stays, but
// not a staging folder in it: a run stopped within the same second as this one started has the
// same folder name and may have left its staging half moved away; this run unpacks again.
void CTalvoUpdateImp::RemoveStaleRunFolders()
{
    const QString ownRun = pathutil::LastComponentOf(m_strRunDir);
    const QString ownStaging = m_strRunDir + QStringLiteral("/unzipTmp");
    if (!m_strRunDir.isEmpty() && QFileInfo(ownStaging).isDir())
        pathutil::RemoveTree(ownStaging);
    m_stagingUsed = false;
    for (const QFileInfo& entry : pathutil::FolderEntries(m_strWorkDir)) {
        if (!entry.isDir() || entry.isSymLink() || entry.fileName() == ownRun || !IsRunFolderName(entry.fileName()))
            continue;
        Trace(3, "start to removeRecursively.path[%s]", Local(entry.filePath()).constData());
        pathutil::RemoveTree(entry.filePath());
    }
}

// A file written under its temporary name and never renamed into place is incomplete: it goes.
// A "<name>_bak" is a file an earlier updater moved aside before replacing it: when nothing took
// its place it is put back, otherwise it goes.
void CTalvoUpdateImp::RestoreOrRemoveSetAsideFiles(const QString& folder)
{
    for (const QFileInfo& entry : pathutil::FolderEntries(folder)) {
        if (!entry.isFile())
            continue;
        const QString name = entry.fileName();
        if (pathutil::IsTemporaryName(name)) {
            Trace(3, "start to remove. path[%s]", Local(entry.filePath()).constData());
            platform::RemoveFile(entry.filePath());
            continue;
        }
        if (!name.endsWith(QLatin1String("_bak")))
            continue;
        const QString original = entry.filePath().chopped(4);
        if (QFileInfo::exists(original)) {
            Trace(3, "start to remove. path[%s]", Local(entry.filePath()).constData());
            platform::RemoveFile(entry.filePath());
        } else if (!platform::RenamePath(entry.filePath(), original, nullptr)) {
            Trace(1, "<error>Cannot put [%s] back", Local(entry.filePath()).constData());
        }
    }
}

// "new<version>" and "_old" folders of the root that neither VersionRecord.ini nor start.ini
// names, nor this run uses.
void CTalvoUpdateImp::RemoveUnrecordedVersionFolders(const QString& root)
{
    CIniReader records;
    records.Load(root + QStringLiteral("/VersionRecord.ini"), platform::ProfileEncoding::System);
    const QStringList recorded = records.AllValues();
    const QString launched = pathutil::LastComponentOf(LaunchedFolder(root));
    for (const QFileInfo& entry : pathutil::FolderEntries(root)) {
        const QString name = entry.fileName();
        if (!entry.isDir() || entry.isSymLink() || !IsSetAsideVersionFolder(entry) || recorded.contains(name) ||
            name == launched || entry.filePath() == m_strClientDir || entry.filePath() == m_strNewVersionDir)
            continue;
        Trace(3, "start to removeRecursively.path[%s]", Local(entry.filePath()).constData());
        pathutil::RemoveTree(entry.filePath());
    }
}

// A recorded version folder that an update sets aside (the server offers the version again after
// a rollback left it) holds the data the user had while it ran: its new name is recorded too, so
// that the clean-up above keeps it. The rollback never returns to such a copy.
void CTalvoUpdateImp::KeepRecordOfSetAsideVersion(const QString& folder, const QString& setAside)
{
    CIniReader records;
    records.Load(pathutil::ParentOf(folder) + QStringLiteral("/VersionRecord.ini"));
    if (!records.AllValues().contains(pathutil::LastComponentOf(folder)))
        return;
    Trace(3, "The recorded version [%s] is kept as [%s]", Local(folder).constData(), Local(setAside).constData());
    RecordVersionFolder(setAside);
}
