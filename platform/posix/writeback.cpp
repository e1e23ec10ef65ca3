#include "platform/writeback.h"

#include <QFile>
#include <QFileDevice>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void StartWriteback(const QString& path)
{
#ifdef __linux__
    // O_NONBLOCK keeps the open from hanging on a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    (void)path;
#endif
}

void StartWriteback(QFileDevice& openFile)
{
#ifdef __linux__
    const int fd = openFile.handle();
    if (fd >= 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)openFile;
#endif
}

} // namespace platform
