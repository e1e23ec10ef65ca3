#pragma once

#include <QString>

namespace platform {

// Every change the program makes to the file system (a file created or opened for writing, a
// copy, a rename or replacement, a removal, a new folder or link) is announced here just before
// it is made. The program sets no hook, so nothing happens; the test build's kill point
// (platform/killpoint.h) sets one that ends the process at a chosen change, as a power cut would.
using FileChangeHook = void (*)(const QString& path);
void SetFileChangeHook(FileChangeHook hook);
void NoteFileChange(const QString& path);

// The changes of the engine's own file handling, each announced: a folder (QDir::mkdir), a folder
// with its parents (QDir::mkpath; announced only when something is made), a file removed, a tree
// removed file by file (QDir::removeRecursively), a rename that does not replace (QFile::rename),
// a symbolic link (QFile::link).
bool MakeFolder(const QString& path);
bool MakeFolders(const QString& path);
bool RemoveFile(const QString& path);
bool RemoveFolderTree(const QString& path);
bool RenameFile(const QString& from, const QString& to);
bool MakeLink(const QString& target, const QString& link);

} // namespace platform
