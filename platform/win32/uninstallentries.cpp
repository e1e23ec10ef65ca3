/*
 * Looks up and removes one program's entry under the current user's Uninstall key, through
 * QSettings in native format.
 */
#include "platform/uninstallentries.h"

#include <QSettings>

// The entries are the sub-keys of the current user's Uninstall key (platform/win32/registry.cpp).
namespace platform {

namespace {

const char kUninstallKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

bool NamesOneKey(const QString& keyName)
{
    return !keyName.isEmpty() && keyName != QLatin1String(".") && keyName != QLatin1String("..") &&
           !keyName.contains(QLatin1Char('/')) && !keyName.contains(QLatin1Char('\\'));
}

} // namespace

bool UninstallEntryExists(const QString& keyName)
{
    if (!NamesOneKey(keyName))
        return false;
    QSettings entries(QLatin1String(kUninstallKey), QSettings::NativeFormat);
    // Registry key names ignore case, so "MyApp" has to find "myapp".
    return entries.childGroups().contains(keyName, Qt::CaseInsensitive);
}

bool RemoveUninstallEntry(const QString& keyName)
{
    // Such a name can have no entry, so there is nothing to remove. The test also keeps an empty
    // name from QSettings::remove, which would clear the whole list.
    if (!NamesOneKey(keyName))
        return true;
    QSettings entries(QLatin1String(kUninstallKey), QSettings::NativeFormat);
    entries.remove(keyName);
    entries.sync();
    // remove returns no result, so the key is looked up again.
    return !UninstallEntryExists(keyName);
}

} // namespace platform
