/*
 * Finds out whether the default folder is usable by walking up to its nearest existing ancestor
 * and testing write access there, so the default itself need not exist yet. If the walk finds
 * nothing or the test fails, the user's data folder takes over. The length check works on the
 * chosen text alone.
 */
#include "ui/installfolder.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace installfolder {

namespace {

QString NearestExistingFolder(const QString& folder)
{
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent: without this test, one that is no folder would loop forever.
        if (parent == existing)
            return QString();
        existing = parent;
    }
    return existing;
}

} // namespace

QString Proposed(const QString& defaultFolder)
{
    const QString existing = NearestExistingFolder(defaultFolder);
    if (!existing.isEmpty() && platform::CanWriteIn(existing))
        return defaultFolder;
    // The user's own data folder: %LOCALAPPDATA% on Windows, $XDG_DATA_HOME here.
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return userData.isEmpty() ? defaultFolder : userData + QStringLiteral("/Programs/Mirabo");
}

bool IsShortEnough(const QString& chosenFolder)
{
    // With a limit of 100, a folder of 83 characters passes and one of 84 does not.
    return chosenFolder.size() + kAddedByThePage <= platform::LongestInstallFolder();
}

} // namespace installfolder
