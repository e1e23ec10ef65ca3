#pragma once

#include <QString>

namespace platform {

// Asks the system to start writing a file's data to disk without waiting for it, so that the
// flushes that follow for many files find most of it written and the disk gets it in large
// batches. Only a hint: nothing to do where the system has no such call.
void StartWriteback(const QString& path);

} // namespace platform
