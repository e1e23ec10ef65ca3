#include "platform/files.h"
#include "platform/filechanges.h"

#include "platform/win32/widestring.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace platform {

namespace {

bool Result(bool ok, int* pErrorCode)
{
    if (pErrorCode != nullptr)
        *pErrorCode = ok ? 0 : static_cast<int>(::GetLastError());
    return ok;
}

DWORD AttributesOf(const QString& path)
{
    return ::GetFileAttributesW(LongWidePath(path).c_str());
}

bool IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// FlushFileBuffers needs a handle with write access; a folder opens only with backup semantics.
bool FlushHandleOf(const QString& path, DWORD flags)
{
    HANDLE file = ::CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    return ok;
}

bool IsReadOnly(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A read-only file opens for no writing and is neither replaced nor overwritten: the attribute
// is taken off for the call. The object puts it back unless told the file is gone or replaced.
class CWritableForAMoment
{
public:
    explicit CWritableForAMoment(const QString& path) : m_path(LongWidePath(path)), m_attributes(AttributesOf(path))
    {
        m_bCleared = IsReadOnly(m_attributes) && !IsFolder(m_attributes) &&
                     ::SetFileAttributesW(m_path.c_str(), m_attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    ~CWritableForAMoment()
    {
        if (m_bCleared && !m_bGone) {
            const DWORD error = ::GetLastError();
            ::SetFileAttributesW(m_path.c_str(), m_attributes);
            ::SetLastError(error);
        }
    }
    CWritableForAMoment(const CWritableForAMoment&) = delete;
    CWritableForAMoment& operator=(const CWritableForAMoment&) = delete;

    void FileIsGone() { m_bGone = true; }

private:
    std::wstring m_path;
    DWORD m_attributes;
    bool m_bCleared = false;
    bool m_bGone = false;
};

} // namespace

bool RenamePath(const QString& from, const QString& to, int* pErrorCode)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail.
    NoteFileChange(to);
    return Result(::MoveFileExW(LongWidePath(from).c_str(), LongWidePath(to).c_str(), 0) != 0, pErrorCode);
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING swaps the target's name to the new file in one step,
// written through to the disk before it returns. A read-only target is refused by the system: its
// attribute goes first, and comes back when the replacement fails.
bool ReplacePath(const QString& from, const QString& to, int* pErrorCode)
{
    if (IsFolder(AttributesOf(to))) {
        ::SetLastError(ERROR_ACCESS_DENIED); // only files are replaced
        return Result(false, pErrorCode);
    }
    NoteFileChange(to);
    CWritableForAMoment target(to);
    const bool ok = ::MoveFileExW(LongWidePath(from).c_str(), LongWidePath(to).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (ok)
        target.FileIsGone();
    return Result(ok, pErrorCode);
}

// CopyFileW takes the attributes along (read-only is the permission Windows keeps on a file).
bool CopyFileContent(const QString& from, const QString& to, int* pErrorCode)
{
    const DWORD attributes = AttributesOf(from);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Result(false, pErrorCode);
    if (IsFolder(attributes)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return Result(false, pErrorCode);
    }
    // An existing read-only target would refuse to be overwritten.
    NoteFileChange(to);
    CWritableForAMoment target(to);
    const bool ok = ::CopyFileW(LongWidePath(from).c_str(), LongWidePath(to).c_str(), FALSE) != 0;
    if (ok)
        target.FileIsGone();
    return Result(ok, pErrorCode);
}

// A read-only file (a user's file carried over, a package entry without write permission) is
// flushed all the same, with its attribute taken off for the moment of the flush.
bool FlushFile(const QString& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || IsFolder(attributes))
        return false;
    CWritableForAMoment writable(path);
    return FlushHandleOf(path, FILE_ATTRIBUTE_NORMAL);
}

// NTFS keeps a folder's entries in its journal with the files' metadata; where the system
// refuses to flush a folder handle there is nothing to do.
bool SyncFolder(const QString& folder)
{
    if (!IsFolder(AttributesOf(folder)))
        return false;
    FlushHandleOf(folder, FILE_FLAG_BACKUP_SEMANTICS);
    return true;
}

// Windows flushes a whole volume only for administrators: each file, then each folder.
bool SyncTree(const QString& folder)
{
    if (!IsFolder(AttributesOf(folder)))
        return false;
    bool ok = true;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        ok = FlushFile(files.next()) && ok;
    QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext())
        SyncFolder(folders.next());
    return SyncFolder(folder) && ok;
}

int LastErrorCode()
{
    return static_cast<int>(::GetLastError());
}

bool SetCurrentFolder(const QString& folder, int* pErrorCode)
{
    return Result(::SetCurrentDirectoryW(NativeWidePath(folder).c_str()) != 0, pErrorCode);
}

std::FILE* OpenFile(const QByteArray& localPath, const char* mode)
{
    if (std::strpbrk(mode, "wa+") != nullptr)
        NoteFileChange(QString::fromLocal8Bit(localPath));
    return ::_wfopen(LongWidePath(QString::fromLocal8Bit(localPath)).c_str(),
                     QString::fromLatin1(mode).toStdWString().c_str());
}

// libzip on Windows takes a file name as UTF-8 and opens it with the wide calls.
QByteArray ArchiveFileName(const QByteArray& localPath)
{
    return QString::fromStdWString(LongWidePath(QString::fromLocal8Bit(localPath))).toUtf8();
}

int LongestInstallFolder()
{
    return 258 - 81;
}

// Windows has no file-size limit that ends a process: a write beyond the disk just fails.
void IgnoreFileSizeLimitSignal() {}

} // namespace platform
