#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;

// Replaces dst with a copy of src. The old dst is kept aside as "<name>_bak" until the copy is
// in place; when the copy fails the backup stays, so the old file can still be recovered.
bool CTalvoUpdateImp::CopyFile(const QString& src, const QString& dst)
{
    // Only files are replaced: a folder at dst is never moved aside, since a failing copy would
    // leave it under the backup name and the folder would be gone from its place.
    if (QFileInfo(dst).isDir()) {
        Trace(1, "<error>CopyFile Move file from %s to %s fail. %s", Local(src).constData(), Local(dst).constData(),
              "the destination is a folder");
        return false;
    }
    const bool existed = QFile::exists(dst);
    const int slash = dst.lastIndexOf(QLatin1Char('/'));
    const QString backupName = dst.mid(slash + 1) + QStringLiteral("_bak");
    const QString backupPath = slash >= 0 ? dst.left(slash) + QLatin1Char('/') + backupName : backupName;
    if (existed) {
        Trace(3, "CopyFile newName[%s]", Local(backupName).constData());
        QFile::rename(dst, backupPath);
        Trace(3, "CopyFile dstPath exists[%s],Rename[%s]", Local(dst).constData(), Local(backupPath).constData());
    }

    QFile source(src);
    if (!source.copy(dst)) {
        Trace(1, "<error>CopyFile Move file from %s to %s fail. %s", Local(src).constData(), Local(dst).constData(),
              Local(source.errorString()).constData());
        return false;
    }
    if (existed && !QFile::remove(backupPath))
        Trace(1, "<error>CopyFile Failed to remove file [%s]:", Local(dst).constData());
    return true;
}

// Moves an existing folder at path aside to "<path>_old", shifting older set-asides one suffix
// further first. True when no folder is left at path.
bool CTalvoUpdateImp::CreateNewFolderIfNameExisted(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return true;
    const QString setAside = path + QStringLiteral("_old");
    CreateNewFolderIfNameExisted(setAside);
    int errorCode = 0;
    if (platform::RenamePath(path, setAside, &errorCode))
        return true;
    Trace(1, "CreateNewFolderIfNameExisted Rename tmp folder fail, error code:[%d]", errorCode);
    return false;
}
