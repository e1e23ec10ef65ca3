/*
 * Looks up and removes the INI file that holds an uninstall entry. Both functions get the path
 * from EntryFile, whose name check and folder must stay equal to those in registry.cpp, or entries
 * written there are not found here.
 */
#include "platform/uninstallentries.h"

#include <QFile>
#include <QStandardPaths>

namespace platform {

namespace {

// The file platform/posix/registry.cpp writes the entry to; empty for a name of no file.
QString EntryFile(const QString& keyName)
{
    if (keyName.isEmpty() || keyName == QLatin1String(".") || keyName == QLatin1String("..") ||
        keyName.contains(QLatin1Char('/')) || keyName.contains(QLatin1Char('\\')))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/RUZuroRuzaza/Uninstall/") + keyName + QStringLiteral(".ini");
}

} // namespace

bool UninstallEntryExists(const QString& keyName)
{
    const QString file = EntryFile(keyName);
    return !file.isEmpty() && QFile::exists(file);
}

bool RemoveUninstallEntry(const QString& keyName)
{
    const QString file = EntryFile(keyName);
    // True means that no entry is left, so a refused name or a missing file counts as success.
    return file.isEmpty() || !QFile::exists(file) || QFile::remove(file);
}

} // namespace platform
