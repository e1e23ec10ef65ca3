/*
 * Splits and rewrites paths, lists and removes folder entries, and replaces files by way of a
 * temporary one. Both replacing functions fill the temporary file their own way and then share
 * PutInPlace, which flushes, renames and cleans up.
 */
#include "engine/pathutil.h"

#include "platform/filechanges.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pathutil {

CCurrentDirGuard::CCurrentDirGuard() : m_strSaved(QDir::currentPath()) {}

CCurrentDirGuard::~CCurrentDirGuard()
{
    platform::SetCurrentFolder(m_strSaved, nullptr);
}

QString ParentOf(const QString& path)
{
    // "a/b/c" gives "a/b", and "/x" gives an empty text.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.left(slash) : path;
}

QString LastComponentOf(const QString& path)
{
    // Without a slash the index is -1, so the text is taken from 0, whole; "a/b/" gives an empty
    // text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DoubledBackslashes(const QString& path)
{
    QString text = path;
    return text.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
}

QFileInfoList FolderEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString TemporaryNameFor(const QString& target)
{
    return target + QStringLiteral("_tmp");
}

bool IsTemporaryName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String("_tmp"));
}

namespace {

bool PutInPlace(const QString& temporary, const QString& target, Durability durability, int* pErrorCode)
{
    // The content is flushed before the rename; otherwise a power cut could leave the target's
    // name on a file whose bytes never reached the disk.
    if (durability == Durability::Flushed && !platform::FlushFile(temporary)) {
        // The code is read before the clean-up, which could change it.
        if (pErrorCode != nullptr)
            *pErrorCode = platform::LastErrorCode();
        platform::RemoveFile(temporary);
        return false;
    }
    if (!platform::ReplacePath(temporary, target, pErrorCode)) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (durability == Durability::Flushed)
        platform::SyncFolder(ParentOf(target));
    return true;
}

} // namespace

bool ReplaceFileAtomically(const QString& source, const QString& target, Durability durability, int* pErrorCode)
{
    const QString temporary = TemporaryNameFor(target);
    if (!platform::CopyFileContent(source, temporary, pErrorCode)) {
        platform::RemoveFile(temporary);
        return false;
    }
    return PutInPlace(temporary, target, durability, pErrorCode);
}

bool WriteFileAtomically(const QString& target, const QByteArray& bytes, Durability durability)
{
    const QString temporary = TemporaryNameFor(target);
    QFile file(temporary);
    platform::NoteFileChange(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.close();
        platform::RemoveFile(temporary);
        return false;
    }
    // Closing passes Qt's buffered bytes to the system, so the flush that follows covers them.
    file.close();
    return PutInPlace(temporary, target, durability, nullptr);
}

bool RemoveTree(const QString& path)
{
    const QFileInfo info(path);
    // isDir follows links, so the second test keeps a link to a folder out of the recursive
    // removal.
    if (info.isDir() && !info.isSymLink())
        return platform::RemoveFolderTree(path);
    return platform::RemoveFile(path);
}

} // namespace pathutil
