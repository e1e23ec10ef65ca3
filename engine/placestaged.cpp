#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;

// Staged items move into the new version folder: both lie below the installation root, so a
// rename moves a whole package folder at once and writes nothing twice. Across filesystems the
// item is copied and the staged copy removed, with the same result on disk.

namespace {

// Files below folder (links included, not followed), as paths below folder.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

bool CTalvoUpdateImp::PlaceStagedItem(const QString& item, const QString& destination)
{
    const QFileInfo info(item);
    if (info.isDir() && !info.isSymLink())
        return PlaceStagedFolder(item, destination);
    return PlaceStagedFile(item, destination);
}

// A folder of the same name already there (the user's carried-over folder, another package's)
// is merged with: the package's files replace their namesakes, everything else stays.
bool CTalvoUpdateImp::PlaceStagedFolder(const QString& folder, const QString& destination)
{
    const QFileInfo existing(destination);
    if (!existing.exists() && !existing.isSymLink()) {
        if (platform::RenamePath(folder, destination, nullptr)) {
            UnzipArchivesBelow(destination);
            return true;
        }
        if (!platform::MakeFolder(destination))
            return false;
    } else if (!existing.isDir() || existing.isSymLink()) {
        Trace(1, "<error>InstallStagedFiles [%s] is in the way of a folder", Local(destination).constData());
        return false;
    }
    bool placedAll = true;
    for (const QFileInfo& entry : pathutil::FolderEntries(folder)) {
        if (!entry.isDir() && !entry.isFile() && !entry.isSymLink())
            continue;
        placedAll = PlaceStagedItem(entry.filePath(), destination + QLatin1Char('/') + entry.fileName()) && placedAll;
    }
    if (placedAll)
        QDir().rmdir(folder);
    return placedAll;
}

bool CTalvoUpdateImp::PlaceStagedFile(const QString& file, const QString& destination)
{
    if (QFileInfo(destination).isDir() && !QFileInfo(destination).isSymLink()) {
        Trace(1, "<error>InstallStagedFiles a folder is in the way of [%s]", Local(destination).constData());
        return false;
    }
    if (!platform::ReplacePath(file, destination, nullptr)) {
        if (!pathutil::ReplaceFileAtomically(file, destination, pathutil::Durability::Deferred))
            return false;
        platform::RemoveFile(file);
    }
    if (IsArchiveToUnpack(destination))
        UnzipInPlace(destination);
    return true;
}

// A placed file whose path in the new version names ".zip" is unpacked where it lies, as the
// copy of a single file is.
bool CTalvoUpdateImp::IsArchiveToUnpack(const QString& placed) const
{
    return placed.mid(m_strNewVersionDir.size()).contains(QLatin1String(".zip"));
}

void CTalvoUpdateImp::UnzipArchivesBelow(const QString& folder)
{
    for (const QString& file : FilesBelow(folder))
        if (IsArchiveToUnpack(file))
            UnzipInPlace(file);
}
