#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace platform {

// Renames a file or folder. Never replaces: an existing target makes it fail. On failure
// *pErrorCode (when given) holds the system's error code.
bool RenamePath(const QString& from, const QString& to, int* pErrorCode);

// Renames a file over an existing one in one step, so that either the old or the new file is
// at the target at every instant. On failure the target is as it was.
bool ReplacePath(const QString& from, const QString& to, int* pErrorCode);

// Writes content as the whole new file at path: under path + "_tmp" in the same folder, flushed,
// renamed over path in one step, and the folder's entry flushed, so that path holds the old or
// the new bytes at every instant, also after a power cut. On failure path is as it was and the
// temporary file is gone.
bool ReplaceFileContent(const QString& path, const QByteArray& content, int* pErrorCode);

// The same without the flushes, for a file that only saves work (a cache): a reader still finds
// the old or the new bytes whole, also after the program is ended at any point, but after a
// power cut the file may be old or empty. A flush waits for whatever the disk is busy with, and
// while a run writes hundreds of megabytes that is tens of milliseconds.
bool ReplaceCacheFileContent(const QString& path, const QByteArray& content, int* pErrorCode);

// Copies a file's bytes and its permission bits to to, which is created or truncated. Nothing is
// flushed to disk here: callers flush once for many files.
bool CopyFileContent(const QString& from, const QString& to, int* pErrorCode);

// Flushes the data of one file to disk.
bool FlushFile(const QString& path);

// Flushes a folder's entries (names made, renamed or removed in it) to disk where the platform
// keeps them apart from the files; true where there is nothing to do.
bool SyncFolder(const QString& folder);

// Flushes everything written below folder to disk in one call (for a tree of many files).
bool SyncTree(const QString& folder);

// The system's error code of the last failed call on this thread.
int LastErrorCode();

// Makes folder the process's current directory; false with *pErrorCode set when it cannot.
bool SetCurrentFolder(const QString& folder, int* pErrorCode);

// Opens a file named in the local 8-bit code page as std::fopen does (mode "ab", "wb+", ...),
// through the wide calls on Windows, long paths included.
std::FILE* OpenFile(const QByteArray& localPath, const char* mode);

// The name libzip's zip_open takes for an archive named in the local 8-bit code page: the same
// bytes here; on Windows, whose libzip reads names as UTF-8, the path in UTF-8 (in the long form
// beyond the classic path limit).
QByteArray ArchiveFileName(const QByteArray& localPath);

// The longest installation folder a whole run works in. The unpacking works in the current
// directory of the process, which Windows keeps below MAX_PATH (258 characters with its trailing
// backslash) whatever the form of the name; an update's working folder lies 81 characters or
// more below the installation folder (version, updater folder, run folder, staging folder).
int LongestInstallFolder();

// True when a file can be made in folder (which exists): a file is made there and removed.
bool CanWriteIn(const QString& folder);

// Makes writes beyond the process's file-size limit fail with an error the writer handles,
// instead of ending the process. Idempotent; nothing to do where no such limit ends a process.
void IgnoreFileSizeLimitSignal();

} // namespace platform
