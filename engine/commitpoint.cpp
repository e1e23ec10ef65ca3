#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "engine/versionflush.h"
#include "platform/filechanges.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using pathutil::Local;

// A run builds the new version folder completely before start.ini names it; the switch of
// start.ini is the one moment at which the launcher moves from the running version to the new
// one. Whatever a run does before it can be stopped at any instant and started again; whatever
// it does after it is clean-up that a later run repeats.

namespace {

const char kUpdaterFolderName[] = "/RUZuroRuzazaDir";

bool SameFolder(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// What the updater folder holds besides the updater's own program files: this run's and earlier
// runs' working folders, the previous updater and the leftovers of replacements.
bool StaysWithTheRunningUpdater(const QFileInfo& entry)
{
    static const QRegularExpression runFolder(QStringLiteral("^[0-9]{9,14}$"));
    const QString name = entry.fileName();
    if (entry.isDir())
        return runFolder.match(name).hasMatch();
    return name == QLatin1String("RUZuroRuzaza_Old.exe") || pathutil::IsTemporaryName(name) ||
           name.endsWith(QLatin1String("_bak"));
}

} // namespace

// Whatever an earlier attempt left in the new version folder (a run stopped half-way, a failed
// install phase) is removed: the folder is built again from nothing but the layout marker.
bool CTalvoUpdateImp::StartVersionFolderAfresh()
{
    const QString& folder = m_strNewVersionDir;
    if (folder.isEmpty() || SameFolder(folder, m_strClientDir) || NamedByStartIni(folder)) {
        Trace(1, "<error>The new version folder [%s] is the running or the launched version",
              Local(folder).constData());
        return false;
    }
    if (QFileInfo::exists(folder) && !pathutil::RemoveTree(folder)) {
        Trace(1, "<error>Cannot empty the new version folder [%s]", Local(folder).constData());
        return false;
    }
    if (!platform::MakeFolders(folder)) {
        Trace(1, "<error>Create tmp folder fail, error code:[%d],path[%s]", platform::LastErrorCode(),
              Local(folder).constData());
        return false;
    }
    const QString marker = QStringLiteral("/IsNewDirConstructure.ini");
    if (QFileInfo::exists(m_strClientDir + marker))
        CopyFile(m_strClientDir + marker, folder + marker);
    return true;
}

// A release that ships no updater still gets one in its folder: the running updater's files are
// carried over, so that the new version can update itself later.
void CTalvoUpdateImp::CarryUpdaterOver()
{
    const QString target = m_strNewVersionDir + QLatin1String(kUpdaterFolderName);
    if (QFileInfo(target + QStringLiteral("/RUZuroRuzaza.exe")).isFile())
        return;
    if (m_strWorkDir.isEmpty() || !QFileInfo(m_strWorkDir).isDir())
        return;
    Trace(3, "CarryUpdaterOver the release has no updater, [%s] is carried to [%s]", Local(m_strWorkDir).constData(),
          Local(target).constData());
    CopyMissingFiles(m_strWorkDir, target, true);
}

void CTalvoUpdateImp::CopyMissingFiles(const QString& source, const QString& target, bool bTopOfUpdaterFolder)
{
    platform::MakeFolders(target);
    const QString realTarget = QFileInfo(target).canonicalFilePath();
    for (const QFileInfo& entry : pathutil::FolderEntries(source)) {
        if (bTopOfUpdaterFolder && StaysWithTheRunningUpdater(entry))
            continue;
        // An installation chosen inside the installer's own folder: the copy never enters itself.
        const QString realEntry = entry.canonicalFilePath();
        if (entry.isDir() && (realEntry == realTarget || realTarget.startsWith(realEntry + QLatin1Char('/'))))
            continue;
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            CopyMissingFiles(entry.filePath(), destination, false);
        else if (entry.isFile() && !QFileInfo::exists(destination))
            CopyFile(entry.filePath(), destination);
    }
}

// The launcher starts start.ini's folder + "/TLClient.exe"; in update mode the new version must
// also bring its manifest, an updater for the next update and the layout marker (without it
// that updater would take the tree for an old-layout one and convert it).
bool CTalvoUpdateImp::NewVersionIsComplete()
{
    QStringList required{QStringLiteral("/TLClient.exe")};
    if (m_updateMode)
        required << QStringLiteral("/productNew.ini") << QLatin1String(kUpdaterFolderName) + QStringLiteral("/RUZuroRuzaza.exe")
                 << QStringLiteral("/IsNewDirConstructure.ini");
    for (const QString& relative : required) {
        if (!QFileInfo(m_strNewVersionDir + relative).isFile()) {
            Trace(1, "<error>The new version [%s] has no [%s]; the launcher keeps the running version",
                  Local(m_strNewVersionDir).constData(), Local(relative).constData());
            return false;
        }
    }
    return true;
}

// Everything written into the new version folder reaches the disk before start.ini names it:
// its files, then the folders that hold them.
void CTalvoUpdateImp::FlushNewVersion()
{
    QString firstFailed;
    const int failed = versionflush::FlushFolderTree(m_strNewVersionDir, &firstFailed);
    if (failed > 0)
        Trace(1, "<error>Flushing [%s] fail, %d paths, first [%s]", Local(m_strNewVersionDir).constData(), failed,
              Local(firstFailed).constData());
}
