#pragma once

#include <QString>

#include <memory>

class QSettings;

// The current user's entries in the system's list of installed programs.
namespace platform {

// The settings store of the uninstall entry named keyName, created when missing. On Windows it is
// the registry key HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\<keyName>;
// on Linux the INI file <user config folder>/RUZuroRuzaza/Uninstall/<keyName>.ini (UTF-8, the
// values in its General section). Null when keyName cannot name an entry of its own (empty, ".",
// "..", or holding a path separator).
std::unique_ptr<QSettings> OpenUninstallEntry(const QString& keyName);

} // namespace platform
