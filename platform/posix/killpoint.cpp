/*
 * Supplies the kill point's counter and its end by SIGKILL, which runs no exit handlers or
 * destructors.
 */
#include "platform/killpoint.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace killpoint {

int* MapCounter(const char* counterPath)
{
    const int fd = ::open(counterPath, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // MAP_SHARED lets all mapping processes see one count; the mapping outlives the closed
    // descriptor.
    void* mapped = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<int*>(mapped);
}

void EndAbruptly()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

} // namespace killpoint
} // namespace platform
