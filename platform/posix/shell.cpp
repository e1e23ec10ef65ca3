/*
 * Starts a program detached and answers 42 when it started or 2 when it did not, with errno
 * non-zero after a failure.
 */
#include "platform/shell.h"

#include <QProcess>
#include <QString>

#include <cerrno>

namespace platform {

namespace {
constexpr int kStarted = 42;
constexpr int kFileNotFound = 2;
} // namespace

int ShellOpen(const QByteArray& file, const QByteArray& dir)
{
    errno = 0;
    if (QProcess::startDetached(QString::fromLocal8Bit(file), {}, QString::fromLocal8Bit(dir)))
        return kStarted;
    // A start can fail without errno being set; ENOENT then matches the returned 2.
    if (errno == 0)
        errno = ENOENT;
    return kFileNotFound;
}

} // namespace platform
