#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/privateprofile.h"
#include "platform/files.h"
#include "platform/shelllinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;
using pathutil::ParentOf;

namespace {

// The start menu keeps the product's shortcuts in a folder of this name, whatever the
// shortcut's own name.
const char kStartMenuFolder[] = "/Mirabo";

QString DesktopFolder()
{
    return platform::DesktopFolder();
}

QString StartMenuFolder()
{
    return platform::StartMenuProgramsFolder() + QLatin1String(kStartMenuFolder);
}

// A link of ours is replaced: whatever link was there goes, the new one points to target.
void ReplaceLink(const QString& linkPath, const QString& target)
{
    if (platform::ShellLinkExists(linkPath))
        platform::RemoveShellLink(linkPath);
    platform::CreateShellLink(target, linkPath);
}

// The launcher of the root becomes its TLClient.exe. The previous TLClient.exe (or its
// manifest) goes only when a Start.exe (or manifest) is there to take its place: without one,
// the root would be left with no launcher at all. True when the root's TLClient.exe is now the
// new launcher or the kept previous one.
bool RenameLauncherFile(const QString& root, const char* from, const char* to)
{
    const QString source = root + QLatin1String(from);
    const QString target = root + QLatin1String(to);
    if (!QFileInfo::exists(source))
        return QFileInfo::exists(target);
    // One rename over the previous file: the root never lacks a TLClient.exe.
    const bool renamed = platform::ReplacePath(source, target, nullptr);
    platform::SyncFolder(root);
    return renamed;
}

} // namespace

// The product name names link files; one that is no plain file name would place them elsewhere.
QString CTalvoUpdateImp::LinkName() const
{
    const QString& name = m_strProductName;
    const bool plain = !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    if (plain)
        return name;
    Trace(1, "<error>Shortcut name [%s] is no file name, \"Mirabo\" is used", Local(name).constData());
    return QStringLiteral("Mirabo");
}

int CTalvoUpdateImp::GenerateShortcut()
{
    const QString root = ParentOf(m_strNewVersionDir);
    const QString updaterFolder = m_strNewVersionDir + QStringLiteral("/RUZuroRuzazaDir");
    const QString desktopLink = DesktopFolder() + QLatin1Char('/') + LinkName() + QStringLiteral(".lnk");
    if (platform::ShellLinkExists(desktopLink))
        platform::RemoveShellLink(desktopLink);

    RenameLauncherFile(root, "/Start.exe.manifest", "/TLClient.exe.manifest");
    const bool launcherRenamed = RenameLauncherFile(root, "/Start.exe", "/TLClient.exe");
    const QString launcher = root + (launcherRenamed ? QStringLiteral("/TLClient.exe") : QStringLiteral("/Start.exe"));
    PlaceLauncherRuntime(root, updaterFolder);
    platform::CreateShellLink(launcher, desktopLink);

    ReplaceLink(root + QStringLiteral("/TLRollback.lnk"), updaterFolder + QStringLiteral("/TLRollback.exe"));
    ReplaceLink(root + QStringLiteral("/TLUnInstall.lnk"), updaterFolder + QStringLiteral("/TLUnInstall.exe"));
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(90);
    return 0;
}

void CTalvoUpdateImp::CreateStartMenuShortcuts(const QString& target)
{
    const QString folder = StartMenuFolder();
    platform::MakeFolders(folder);

    const QString linkName = LinkName();
    const QString clientLink = folder + QLatin1Char('/') + linkName + QStringLiteral(".lnk");
    ReplaceLink(clientLink, target);
    Trace(1, "shortcut:[%s]", Local(clientLink).constData());

    const QString uninstaller = m_strNewVersionDir + QStringLiteral("/RUZuroRuzazaDir/TLUnInstall.exe");
    const QString uninstallLink = folder + QStringLiteral("/UnInstall") + linkName + QStringLiteral(".lnk");
    ReplaceLink(uninstallLink, uninstaller);
    Trace(1, "shortcut:[%s]", Local(uninstallLink).constData());
    Trace(1, "strUnInstall:[%s]", Local(uninstaller).constData());

    const QString iniFolder = m_updateMode ? ParentOf(m_strNewVersionDir) : m_strInstallPath;
    platform::WritePrivateProfileString(QStringLiteral("StartMenu"), QStringLiteral("name"), linkName,
                                        iniFolder + QStringLiteral("/start.ini"));
}
