#include "ui/ruzuroruzaza.h"

#include "platform/drives.h"

#include <QDir>

#include <algorithm>

// The install page proposes a folder on a local disk and shows the space free there. A drive
// is the mounted filesystem that holds a path and its root is that filesystem's mount point.
// The user's home folder takes the place of the first fixed drive; the root folder, the
// system's own drive, is the fallback.

std::string RUZuroRuzaza::DefaultInstallPath(const std::string& strPath)
{
    const std::string rest = strPath.substr(std::min<size_t>(3, strPath.size()));
    const QString home = QDir::homePath();
    QString drive = IsFixedDrive(home) ? home : QStringLiteral("/");
    if (!drive.endsWith(QLatin1Char('/')))
        drive += QLatin1Char('/');
    return drive.toLocal8Bit().toStdString() + rest;
}

bool RUZuroRuzaza::IsFixedDrive(const QString& strPath)
{
    return platform::DriveKindOf(strPath) == platform::DriveKind::Fixed;
}

quint64 RUZuroRuzaza::GetDiskFreeGB(const QString& strRoot)
{
    quint64 freeBytes = 0;
    if (!platform::DriveFreeBytes(strRoot, &freeBytes))
        return 0;
    return freeBytes >> 30;
}

QString RUZuroRuzaza::DriveRoot(const QString& strPath)
{
    return platform::DriveRootOf(strPath);
}
