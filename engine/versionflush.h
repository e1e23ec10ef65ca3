#pragma once

#include <QString>

namespace versionflush {

// Flushes to disk what a run wrote into folder: every file below it, by several threads at
// once after asking the system to start writing all of them (each flush mostly waits for the
// disk, which takes many at a time), then every folder
// below it and the folder itself (their entries), and last the folder's parent (the entry of
// the folder). Links are neither flushed nor followed. Only these files are flushed, never the
// whole filesystem: the cost is what the run wrote, whatever other programs write. Returns the
// number of paths that could not be flushed; *pFirstFailed names the first (when given).
int FlushFolderTree(const QString& folder, QString* pFirstFailed = nullptr);

} // namespace versionflush
