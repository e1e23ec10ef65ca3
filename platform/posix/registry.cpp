/*
 * Opens the settings of one key name as an INI file of its own in the user's configuration folder,
 * and gives a null pointer for a name that is not a plain file name.
 */
#include "platform/registry.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

bool NamesOneFile(const QString& keyName)
{
    // Either separator is refused so that the name stays one path component: "a/b" or ".." could
    // lead to another folder.
    return !keyName.isEmpty() && keyName != QLatin1String(".") && keyName != QLatin1String("..") &&
           !keyName.contains(QLatin1Char('/')) && !keyName.contains(QLatin1Char('\\'));
}

} // namespace

std::unique_ptr<QSettings> OpenUninstallEntry(const QString& keyName)
{
    if (!NamesOneFile(keyName))
        return nullptr;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/RUZuroRuzaza/Uninstall/") + keyName + QStringLiteral(".ini");
    auto entry = std::make_unique<QSettings>(path, QSettings::IniFormat);
    entry->setIniCodec("UTF-8");
    return entry;
}

} // namespace platform
