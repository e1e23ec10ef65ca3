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

} // namespace platform
