#include "platform/writeback.h"

namespace platform {

// Windows writes a file's data behind the program on its own; FlushFileBuffers waits for it.
void StartWriteback(const QString&)
{
}

} // namespace platform
