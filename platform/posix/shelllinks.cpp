#include "platform/shelllinks.h"
#include "platform/filechanges.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Links are symbolic links here; QFileInfo follows them, so a link whose target is gone has to
// be recognised as a link first.
namespace platform {

bool ShellLinkExists(const QString& linkPath)
{
    const QFileInfo info(linkPath);
    return info.isSymLink() || info.isFile();
}

bool RemoveShellLink(const QString& linkPath)
{
    return ShellLinkExists(linkPath) && RemoveFile(linkPath);
}

bool CreateShellLink(const QString& target, const QString& linkPath)
{
    return MakeLink(target, linkPath);
}

QString ShellLinkTarget(const QString& linkPath)
{
    const QFileInfo info(linkPath);
    return info.isSymLink() ? info.symLinkTarget() : QString();
}

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString StartMenuProgramsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

} // namespace platform
