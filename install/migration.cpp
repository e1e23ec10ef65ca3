#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"

#include <QDir>
#include <QFileInfo>

// The conversion of old-layout trees comes with its own change; until then an old-layout tree
// is left as it is and the start goes on.
int CTalvoUpdateImp::CreateNewDirConstructure()
{
    return 0;
}

// In a new-layout tree the old layout's updater folder beside the client folder is a leftover
// of the conversion.
void CTalvoUpdateImp::RemoveLeftoverUpdaterDir()
{
    const QString parent = pathutil::ParentOf(m_strClientDir);
    const QString leftover = parent + QStringLiteral("/RUZuroRuzazaDir");
    if (!parent.isEmpty() && QFileInfo(leftover).isDir())
        pathutil::RemoveTree(leftover);
}

// Collects the user's settings and data of the client folder and of the updater's own folder,
// as paths relative to the client folder, for carrying them into the next version.
void CTalvoUpdateImp::ScanUserFiles()
{
    CollectUserFiles(m_strClientDir, QString());
    CollectUserFiles(m_strWorkDir, QStringLiteral("/RUZuroRuzazaDir"));
}

void CTalvoUpdateImp::CollectUserFiles(const QString& folder, const QString& relativePrefix)
{
    for (const QFileInfo& entry : pathutil::FolderEntries(folder)) {
        const QString name = entry.fileName();
        const QString relative = relativePrefix + entry.absoluteFilePath().mid(folder.size());
        if (name.contains(QLatin1String(".ini")))
            m_iniFiles.push_back(relative);
        if (m_keepNames.count(name) == 0)
            continue;
        m_essentialFiles.push_back(relative);
        if (entry.isDir())
            ListRelativePaths(entry.absoluteFilePath(), m_essentialFiles);
    }
}
