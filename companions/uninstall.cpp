#include "companions/uninstall.h"

#include "companions/installedtree.h"
#include "platform/registry.h"
#include "platform/restartremoval.h"
#include "platform/shelllinks.h"
#include "platform/uninstallentries.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// How long the client's processes may take to end before their files are removed.
constexpr int kProcessEndWaitMs = 5000;

QString StartMenuFolder()
{
    return platform::StartMenuProgramsFolder() + QStringLiteral("/Mirabo");
}

} // namespace

CUninstall::CUninstall(const QString& root, const QString& productName)
    : m_strRoot(QDir::cleanPath(root)), m_strProductName(productName)
{
}

bool CUninstall::RootIsAnInstallation() const
{
    return QFileInfo(m_strRoot + QStringLiteral("/start.ini")).isFile();
}

// The product's links that point into this root; another installation's links stay.
QStringList CUninstall::OwnLinks() const
{
    const QString& name = m_strProductName;
    QStringList own;
    for (const QString& link : {platform::DesktopFolder() + QLatin1Char('/') + name + QStringLiteral(".lnk"),
                                StartMenuFolder() + QLatin1Char('/') + name + QStringLiteral(".lnk"),
                                StartMenuFolder() + QStringLiteral("/UnInstall") + name + QStringLiteral(".lnk")}) {
        if (platform::ShellLinkExists(link) && installedtree::LiesBelow(platform::ShellLinkTarget(link), m_strRoot))
            own << link;
    }
    return own;
}

// The entry keeps the root with doubled backslashes ("D:\\\\Mirabo"); another installation's
// entry of the same name stays.
bool CUninstall::EntryNamesThisRoot() const
{
    if (!platform::UninstallEntryExists(m_strProductName))
        return false;
    QString location = platform::OpenUninstallEntry(m_strProductName)->value(QStringLiteral("InstallLocation")).toString();
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = QDir::cleanPath(location);
#ifdef Q_OS_WIN
    return root.compare(m_strRoot, Qt::CaseInsensitive) == 0;
#else
    return root == m_strRoot;
#endif
}

bool CUninstall::HasAnythingToRemove() const
{
    return RootIsAnInstallation() || EntryNamesThisRoot() || !OwnLinks().isEmpty();
}

UninstallOutcome CUninstall::RemoveAll()
{
    UninstallOutcome outcome;
    if (RootIsAnInstallation())
        installedtree::EndProcessesBelow(m_strRoot, QString(), kProcessEndWaitMs);
    for (const QString& link : OwnLinks())
        platform::RemoveShellLink(link);
    QDir().rmdir(StartMenuFolder()); // only when nothing else is left in it
    if (EntryNamesThisRoot())
        platform::RemoveUninstallEntry(m_strProductName);
    if (RootIsAnInstallation())
        RemoveTree(m_strRoot, outcome);
    return outcome;
}

// Depth first, links removed as links: what is held open is scheduled, and so are the folders
// that still hold it (the system removes them after their files).
void CUninstall::RemoveTree(const QString& folder, UninstallOutcome& outcome) const
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            RemoveTree(entry.filePath(), outcome);
        else
            RemoveOne(entry.filePath(), false, outcome);
    }
    RemoveOne(folder, true, outcome);
}

void CUninstall::RemoveOne(const QString& path, bool bFolder, UninstallOutcome& outcome) const
{
    if (bFolder ? QDir().rmdir(path) : QFile::remove(path))
        return;
    // A read-only file is the user's to remove as well.
    if (!bFolder && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner) && QFile::remove(path))
        return;
    if (platform::ScheduleRemovalAtRestart(path))
        outcome.strScheduled << path;
    else if (!bFolder)
        outcome.strRemaining << path;
}
