#include "platform/registry.h"

#include <QSettings>

// The entry is a key of the current user's list of installed programs; QSettings in native
// format writes its values as REG_SZ strings (RegCreateKeyExW, RegSetValueExW).
namespace platform {

namespace {

const char kUninstallKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// QSettings reads "/" and "\" in a key as a path below the key: such a name is no key of its own.
bool NamesOneKey(const QString& keyName)
{
    return !keyName.isEmpty() && keyName != QLatin1String(".") && keyName != QLatin1String("..") &&
           !keyName.contains(QLatin1Char('/')) && !keyName.contains(QLatin1Char('\\'));
}

} // namespace

std::unique_ptr<QSettings> OpenUninstallEntry(const QString& keyName)
{
    if (!NamesOneKey(keyName))
        return nullptr;
    return std::make_unique<QSettings>(QLatin1String(kUninstallKey) + keyName, QSettings::NativeFormat);
}

} // namespace platform
