#pragma once

#include <QString>

class QFileDevice;

namespace platform {

// Asks the system to start writing a file's data to disk without waiting for it, so that the
// flushes that follow for many files find most of it written and the disk gets it in large
// batches. Only a hint: nothing to do where the system has no such call.
void StartWriteback(const QString& path);

// The same for a file open for writing, once its data is written: called as each file is
// finished, the disk takes the data while the run goes on, and the flush at its end mostly finds
// it written.
void StartWriteback(QFileDevice& openFile);

} // namespace platform
