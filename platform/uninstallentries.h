#pragma once

#include <QString>

// Whether the current user's list of installed programs holds an entry, and its removal (the
// entry is opened and written through platform/registry.h).
namespace platform {

bool UninstallEntryExists(const QString& keyName);
// True when no entry of that name is left.
bool RemoveUninstallEntry(const QString& keyName);

} // namespace platform
