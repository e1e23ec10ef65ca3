/*
 * Makes an installed version folder the current one: start.ini is written first, and the shortcuts
 * and uninstall entry follow only once NamedByStartIni accepts the folder.
 */
#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"

#include <QFileInfo>

using pathutil::DoubledBackslashes;
using pathutil::ParentOf;

bool CTalvoUpdateImp::SwitchToInstalledVersion(const QString& versionFolder)
{
    m_updateMode = true;
    m_strNewVersionDir = versionFolder;
    const QString root = ParentOf(versionFolder);
    WriteStartIni(root + QStringLiteral("/start.ini"), pathutil::LastComponentOf(versionFolder));
    // On false, m_updateMode and m_strNewVersionDir keep their new values.
    if (!NamedByStartIni(versionFolder))
        return false;
    GenerateShortcut();
    CreateStartMenuShortcuts(root + QStringLiteral("/TLClient.exe"));
    addToUninstallRegistry(m_strProductName, DoubledBackslashes(root),
                           DoubledBackslashes(versionFolder + QStringLiteral("/RUZuroRuzazaDir")));
    return true;
}
