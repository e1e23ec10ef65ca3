/*
 * Creates a file only its owner can read or write, fills it and flushes it. O_EXCL makes an
 * existing path fail untouched.
 */
#include "platform/privatefile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool CreatePrivateFile(const QString& path, const QByteArray& content)
{
    const QByteArray name = QFile::encodeName(path);
    // The mode is given at creation: no moment with the umask's wider one.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (count <= 0)
            break;
        written += count;
    }
    // Short writes, a failed flush or a failed close all lead to removal, so no partial file
    // remains after a reported failure.
    const bool complete = written == content.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !complete) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

} // namespace platform
