#pragma once

#include <QString>

namespace platform {

// Renames a file or folder. Never replaces: an existing target makes it fail. On failure
// *pErrorCode (when given) holds the system's error code.
bool RenamePath(const QString& from, const QString& to, int* pErrorCode);

} // namespace platform
