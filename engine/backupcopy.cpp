#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/errortext.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;

// Replaces dst with a copy of src. The copy is written under a temporary name beside dst and
// renamed over it, so dst holds the old or the new content at every instant: a failed or
// interrupted copy leaves the old file (or no file, when there was none) and nothing set aside
// that a later copy would trip over. A file that is replaced is flushed to disk first; a new one
// is left to the flush of its folder.
bool CTalvoUpdateImp::CopyFile(const QString& src, const QString& dst)
{
    // Only files are replaced: a folder at dst stays where it is.
    if (QFileInfo(dst).isDir()) {
        Trace(1, "<error>CopyFile Move file from %s to %s fail. %s", Local(src).constData(), Local(dst).constData(),
              "the destination is a folder");
        return false;
    }
    const bool existed = QFileInfo::exists(dst);
    const QString temporary = pathutil::TemporaryNameFor(dst);
    if (existed) {
        Trace(3, "CopyFile newName[%s]", Local(pathutil::LastComponentOf(temporary)).constData());
        Trace(3, "CopyFile dstPath exists[%s],Rename[%s]", Local(dst).constData(), Local(temporary).constData());
    }
    int errorCode = 0;
    const auto durability = existed ? pathutil::Durability::Flushed : pathutil::Durability::Deferred;
    if (!pathutil::ReplaceFileAtomically(src, dst, durability, &errorCode)) {
        Trace(1, "<error>CopyFile Move file from %s to %s fail. %s", Local(src).constData(), Local(dst).constData(),
              Local(platform::ErrorText(errorCode)).constData());
        return false;
    }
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
    if (platform::RenamePath(path, setAside, &errorCode)) {
        KeepRecordOfSetAsideVersion(path, setAside);
        return true;
    }
    Trace(1, "CreateNewFolderIfNameExisted Rename tmp folder fail, error code:[%d]", errorCode);
    return false;
}
