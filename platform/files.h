#pragma once

#include <QString>

namespace platform {

// Renames a file or folder. Never replaces: an existing target makes it fail. On failure
// *pErrorCode (when given) holds the system's error code.
bool RenamePath(const QString& from, const QString& to, int* pErrorCode);

// The system's error code of the last failed call on this thread.
int LastErrorCode();

// Makes folder the process's current directory; false with *pErrorCode set when it cannot.
bool SetCurrentFolder(const QString& folder, int* pErrorCode);

// Makes writes beyond the process's file-size limit fail with an error the writer handles,
// instead of ending the process. Idempotent; nothing to do where no such limit ends a process.
void IgnoreFileSizeLimitSignal();

} // namespace platform
