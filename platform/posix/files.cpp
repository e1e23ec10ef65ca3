/*
 * Carries out renames, copies, flushes and opens through POSIX calls, with paths encoded by
 * QFile::encodeName or taken as local bytes. The calls that change a file announce it through
 * NoteFileChange first, and those with a pErrorCode report errno, or 0 on success, through
 * SetError. Copies aren't flushed; FlushFile, SyncFolder and SyncTree do that separately.
 */
#include "platform/files.h"
#include "platform/filechanges.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void SetError(int* pErrorCode, int error)
{
    if (pErrorCode != nullptr)
        *pErrorCode = error;
}

// One write may take only part of the data, so this loops until nothing is left. An interrupted
// call is repeated; a write of 0 bytes counts as failure, as it could otherwise loop forever.
bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyOpenFiles(int source, int target)
{
    // One buffer per thread: 256 KiB stays off the stack, and parallel copies don't share it.
    static thread_local char buffer[256 * 1024];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(target, buffer, got))
            return false;
    }
}

bool FlushPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool RenamePath(const QString& from, const QString& to, int* pErrorCode)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat existing {};
    int error = 0;
    NoteFileChange(to);
    // rename() would replace an existing file, so the target is looked up first. lstat also finds
    // a symbolic link whose target is gone, which stat would miss.
    if (::lstat(target.constData(), &existing) == 0)
        error = EEXIST;
    else if (std::rename(source.constData(), target.constData()) != 0)
        error = errno;
    SetError(pErrorCode, error);
    return error == 0;
}

bool ReplacePath(const QString& from, const QString& to, int* pErrorCode)
{
    const QByteArray target = QFile::encodeName(to);
    struct stat existing {};
    // rename() would also put a folder over an empty folder; only files are replaced here.
    if (::lstat(target.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        SetError(pErrorCode, EISDIR);
        return false;
    }
    NoteFileChange(to);
    const bool ok = std::rename(QFile::encodeName(from).constData(), target.constData()) == 0;
    SetError(pErrorCode, ok ? 0 : errno);
    return ok;
}

bool CopyFileContent(const QString& from, const QString& to, int* pErrorCode)
{
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only regular files are copied; a folder or a pipe gives EINVAL. This comes before the target
    // is opened, so a refused source leaves the target untruncated.
    if (source < 0 || ::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetError(pErrorCode, source < 0 ? errno : EINVAL);
        if (source >= 0)
            ::close(source);
        return false;
    }
    const mode_t mode = info.st_mode & 0777;
    NoteFileChange(to);
    const int target = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (target < 0) {
        SetError(pErrorCode, errno);
        ::close(source);
        return false;
    }
    // open's mode is cut by the umask and ignored for an existing file, so fchmod sets it again:
    // 0775 under umask 022 is created as 0755 and ends as 0775.
    bool ok = CopyOpenFiles(source, target) && ::fchmod(target, mode) == 0;
    // Saved now, since the close calls below may overwrite errno.
    int error = ok ? 0 : errno;
    // Some filesystems report a write error only at close. It counts as failure, but doesn't
    // displace an earlier error.
    if (::close(target) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ::close(source);
    SetError(pErrorCode, error);
    return ok;
}

bool FlushFile(const QString& path)
{
    return FlushPath(path, O_RDONLY);
}

bool SyncFolder(const QString& folder)
{
    // O_DIRECTORY makes the open fail for anything but a folder.
    return FlushPath(folder, O_RDONLY | O_DIRECTORY);
}

bool SyncTree(const QString& folder)
{
#ifdef __linux__
    // One flush of the filesystem that holds the tree: far cheaper than one per file.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Waits for other files' pending data on the same filesystem too, not just the tree's.
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    (void)folder;
    ::sync();
    return true;
#endif
}

int LastErrorCode()
{
    return errno;
}

bool SetCurrentFolder(const QString& folder, int* pErrorCode)
{
    const bool ok = ::chdir(QFile::encodeName(folder).constData()) == 0;
    SetError(pErrorCode, ok ? 0 : errno);
    return ok;
}

std::FILE* OpenFile(const QByteArray& localPath, const char* mode)
{
    // A mode with 'w', 'a' or '+' can create or change the file; plain "r" or "rb" is not
    // announced.
    if (std::strpbrk(mode, "wa+") != nullptr)
        NoteFileChange(QString::fromLocal8Bit(localPath));
    return std::fopen(localPath.constData(), mode);
}

QByteArray ArchiveFileName(const QByteArray& localPath)
{
    return localPath;
}

// Paths here may reach PATH_MAX (4096); a quarter of it stays for the folders of the packages.
int LongestInstallFolder()
{
    return 3072;
}

void IgnoreFileSizeLimitSignal()
{
    // With SIGXFSZ ignored, a write beyond the limit returns EFBIG, which WriteAll passes on as a
    // failure.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace platform
