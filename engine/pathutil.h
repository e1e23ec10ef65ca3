#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QString>

// Small path helpers shared by the engine's operations.
namespace pathutil {

// The local 8-bit form that log lines, the zipper and narrow interfaces take.
inline QByteArray Local(const QString& text)
{
    return text.toLocal8Bit();
}

// The text before the last "/", or the whole text when it has none.
QString ParentOf(const QString& path);

// The text after the last "/", or the whole text when it has none.
QString LastComponentOf(const QString& path);

// The path with every "/" written as two backslashes, as the registry texts keep Windows paths.
QString DoubledBackslashes(const QString& path);

// Direct entries of a folder as the platform reports them: folders and files, no "." and "..",
// no hidden or system entries, unsorted.
QFileInfoList FolderEntries(const QString& folder);

// Deletes a file, a link (never what it points to) or a folder with everything in it.
bool RemoveTree(const QString& path);

// The temporary name a file is written under before it is renamed over target: same folder,
// so that the rename is one step of the filesystem.
QString TemporaryNameFor(const QString& target);
// True for a name that TemporaryNameFor gives: a leftover of a write that never finished.
bool IsTemporaryName(const QString& fileName);

// How a replacement reaches the disk.
enum class Durability {
    // Flushed before the rename and the folder after it: for files that must survive a power cut
    // (the launcher, the updater, its manifest).
    Flushed,
    // Not flushed: for files of a folder that is flushed once as a whole before it is used.
    Deferred,
};

// Replaces target with a copy of source: the copy is written under the temporary name and renamed
// over target, so that target is the old or the new file at every instant. A failure leaves
// target as it was and no temporary file behind.
bool ReplaceFileAtomically(const QString& source, const QString& target, Durability durability,
                           int* pErrorCode = nullptr);
// The same with bytes as the new content.
bool WriteFileAtomically(const QString& target, const QByteArray& bytes, Durability durability);

// Restores the process's current directory when it goes out of scope: the zipper extracts into
// the current directory, which the engine points at its destination for the time of a call.
class CCurrentDirGuard
{
public:
    CCurrentDirGuard();
    ~CCurrentDirGuard();
    CCurrentDirGuard(const CCurrentDirGuard&) = delete;
    CCurrentDirGuard& operator=(const CCurrentDirGuard&) = delete;

private:
    QString m_strSaved;
};

} // namespace pathutil
