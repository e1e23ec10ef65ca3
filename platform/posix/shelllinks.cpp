#include "platform/shelllinks.h"

#include <QFile>
#include <QFileInfo>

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
    return ShellLinkExists(linkPath) && QFile::remove(linkPath);
}

bool CreateShellLink(const QString& target, const QString& linkPath)
{
    return QFile::link(target, linkPath);
}

} // namespace platform
