#include "platform/writeback.h"

#include <QFileDevice>

namespace platform {

// Windows writes a file's data behind the program on its own; FlushFileBuffers waits for it.
void StartWriteback(const QString&)
{
}

void StartWriteback(QFileDevice&)
{
}

} // namespace platform
