#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "engine/versionflush.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using pathutil::Local;

namespace {

// The link in the installation root that starts the rollback program of the new client folder.
bool ResetRollbackLink(const QString& newDir)
{
    const QString link = pathutil::ParentOf(newDir) + QStringLiteral("/TLRollback.lnk");
    const QFileInfo existing(link);
    if (existing.isSymLink() || existing.isFile())
        platform::RemoveFile(link);
    return platform::MakeLink(newDir + QStringLiteral("/RUZuroRuzazaDir/TLRollback.exe"), link);
}

// The marker that makes a client folder new-layout; only its existence counts.
bool WriteLayoutMarker(const QString& folder)
{
    const QString marker = folder + QStringLiteral("/IsNewDirConstructure.ini");
    QFile appendCheck(marker);
    if (!appendCheck.open(QIODevice::Append))
        return false;
    appendCheck.close();
    return platform::WritePrivateProfileString(QStringLiteral("Structure"), QStringLiteral("val"),
                                               QStringLiteral("isNewDirStructure"), marker);
}

// Makes the root's TLClient.exe the launcher, keeping the old client program first as
// TLClientRemain.exe. Each file is written under a temporary name and renamed over its target,
// so the root holds a program that starts at every instant.
void PutLauncherInPlace(const QString& root, const QString& newDir)
{
    const QString client = root + QStringLiteral("/TLClient.exe");
    const QString remain = root + QStringLiteral("/TLClientRemain.exe");
    if (!QFileInfo::exists(remain) && QFileInfo(client).isFile())
        pathutil::ReplaceFileAtomically(client, remain, pathutil::Durability::Flushed);
    const std::pair<const char*, const char*> launcherFiles[] = {{"/Start.exe", "/TLClient.exe"},
                                                                 {"/Start.exe.manifest", "/TLClient.exe.manifest"}};
    for (const auto& file : launcherFiles) {
        const QString source = newDir + QLatin1String(file.first);
        if (QFileInfo(source).isFile())
            pathutil::ReplaceFileAtomically(source, root + QLatin1String(file.second), pathutil::Durability::Flushed);
    }
}

} // namespace

// Moves an old-layout tree to the new layout in an order that keeps one of the two layouts
// startable at every instant: the new client folder is built and marked, then start.ini names
// it, then the launcher takes the place of the old client program, and only the restarted
// updater (from the new folder) removes the old layout's updater folder.
// 1: the new updater runs (this one must end); -1: the conversion stopped before the restart.
int CTalvoUpdateImp::CreateNewDirConstructure()
{
    m_strNewStructDir = m_strClientDir + QStringLiteral("/TLClient_NewDirConstructure");
    m_strOldStructDir = m_strClientDir + QStringLiteral("/TLClient_OldDirConstructure");
    // start.ini names a marked client folder only once a conversion has built it completely: an
    // updater of the old layout started after that hands over to it.
    const QString launched = LaunchedFolder(m_strClientDir);
    if (!launched.isEmpty() && QFileInfo::exists(launched + QStringLiteral("/IsNewDirConstructure.ini"))) {
        Trace(3, "CreateNewDirConstructure the tree is converted, [%s] takes over", Local(launched).constData());
        m_strNewStructDir = launched;
        return CompleteConversion();
    }
    // A half-built folder of an interrupted attempt is set aside first.
    CreateNewFolderIfNameExisted(m_strNewStructDir);
    ConstructNewDirConstructer(m_strNewStructDir);
    Trace(3, "CreateNewDirConstructure NewFolderPath[%s]", Local(m_strNewStructDir).constData());
    Trace(3, "CreateNewDirConstructure OldFolderPath[%s]", Local(m_strOldStructDir).constData());

    if (!WriteLayoutMarker(m_strNewStructDir)) {
        Trace(1, "<error>CreateNewDirConstructure cannot write the layout marker in [%s]",
              Local(m_strNewStructDir).constData());
        return StopConversion();
    }
    if (versionflush::FlushFolderTree(m_strNewStructDir) != 0)
        Trace(1, "<error>CreateNewDirConstructure flushing [%s] fail", Local(m_strNewStructDir).constData());
    WriteStartIni(m_strClientDir + QStringLiteral("/start.ini"), pathutil::LastComponentOf(m_strNewStructDir));
    return CompleteConversion();
}

// The steps after start.ini names the new folder; each may run again after an interruption.
int CTalvoUpdateImp::CompleteConversion()
{
    PutLauncherInPlace(m_strClientDir, m_strNewStructDir);
    if (!ResetRollbackLink(m_strNewStructDir))
        Trace(1, "<error>CreateNewDirConstructure cannot create the rollback link in [%s]",
              Local(m_strClientDir).constData());

    const QString updater = m_strNewStructDir + QStringLiteral("/RUZuroRuzazaDir/RUZuroRuzaza.exe");
    Trace(3, "CreateNewDirConstructure RUZuroRuzaza Path[%s]", Local(updater).constData());
    if (!StartTakingOverUpdater(updater, QStringList())) {
        // Ending now would leave the user with no updater running at all.
        Trace(1, "<error>CreateNewDirConstructure cannot start [%s]", Local(updater).constData());
        return StopConversion();
    }
    return 1;
}

// The tree stays in the old layout: its client keeps its name, so the next start finds it,
// runs in update mode and tries the conversion again.
int CTalvoUpdateImp::StopConversion()
{
    const QString remain = m_strClientDir + QStringLiteral("/TLClientRemain.exe");
    const QString client = m_strClientDir + QStringLiteral("/TLClient.exe");
    if (QFileInfo::exists(remain) && !QFileInfo::exists(client) && !platform::RenameFile(remain, client))
        Trace(1, "<error>CreateNewDirConstructure cannot rename [%s] back", Local(remain).constData());
    return -1;
}

// In a new-layout tree the old layout's updater folder beside the client folder is a leftover
// of the conversion.
void CTalvoUpdateImp::RemoveLeftoverUpdaterDir()
{
    const QString parent = pathutil::ParentOf(m_strClientDir);
    const QString leftover = parent + QStringLiteral("/RUZuroRuzazaDir");
    if (!parent.isEmpty() && QFileInfo(leftover).isDir())
        pathutil::RemoveTree(leftover);
}

// Collects the user's settings and data of the client folder and of the updater's own folder,
// as paths relative to the client folder, for carrying them into the next version.
void CTalvoUpdateImp::ScanUserFiles()
{
    CollectUserFiles(m_strClientDir, QString());
    CollectUserFiles(m_strWorkDir, QStringLiteral("/RUZuroRuzazaDir"));
}

void CTalvoUpdateImp::CollectUserFiles(const QString& folder, const QString& relativePrefix)
{
    for (const QFileInfo& entry : pathutil::FolderEntries(folder)) {
        const QString name = entry.fileName();
        const QString relative = relativePrefix + entry.absoluteFilePath().mid(folder.size());
        if (name.contains(QLatin1String(".ini")))
            m_iniFiles.push_back(relative);
        if (m_keepNames.count(name) == 0)
            continue;
        m_essentialFiles.push_back(relative);
        if (entry.isDir())
            ListRelativePaths(entry.absoluteFilePath(), m_essentialFiles);
    }
}
