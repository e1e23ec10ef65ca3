/*
 * Carries out changes to files, folders and links through Qt, first passing the affected path to
 * one process-wide hook, if set. The hook thus hears of attempts, including those that then fail.
 * RemoveFolderTree works bottom-up and sends entries that are not real folders through RemoveFile.
 */
#include "platform/filechanges.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace platform {

namespace {

std::atomic<FileChangeHook> g_hook{nullptr};

} // namespace

void SetFileChangeHook(FileChangeHook hook)
{
    g_hook.store(hook);
}

void NoteFileChange(const QString& path)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the hook.
    const FileChangeHook hook = g_hook.load();
    if (hook != nullptr)
        hook(path);
}

bool MakeFolder(const QString& path)
{
    NoteFileChange(path);
    return QDir().mkdir(path);
}

bool MakeFolders(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    NoteFileChange(path);
    return QDir().mkpath(path);
}

bool RemoveFile(const QString& path)
{
    NoteFileChange(path);
    return QFile::remove(path);
}

// As QDir::removeRecursively: everything that can go goes, links are removed and not followed.
bool RemoveFolderTree(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link needs the second test to be removed at all.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir() || info.isSymLink())
        return RemoveFile(path);
    bool ok = true;
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isDir() && !entry.isSymLink()) {
            // The call stands left of ok, so an earlier failure does not stop the remaining
            // removals.
            ok = RemoveFolderTree(entry.filePath()) && ok;
        } else {
            if (!entry.isWritable())
                QFile::setPermissions(entry.filePath(), entry.permissions() | QFile::WriteUser);
            ok = RemoveFile(entry.filePath()) && ok;
        }
    }
    NoteFileChange(path);
    return QDir().rmdir(path) && ok;
}

bool RenameFile(const QString& from, const QString& to)
{
    NoteFileChange(to);
    // Fails when the destination already exists; nothing is overwritten.
    return QFile::rename(from, to);
}

bool MakeLink(const QString& target, const QString& link)
{
    NoteFileChange(link);
    return QFile::link(target, link);
}

} // namespace platform
