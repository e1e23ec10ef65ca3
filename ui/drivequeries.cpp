#include "ui/ruzuroruzaza.h"

#include "platform/drives.h"

#include <algorithm>

// The install page proposes a folder on a local disk and shows the space free there; the
// platform tells which drive that is (a drive letter on Windows, a mounted filesystem on Linux).

std::string RUZuroRuzaza::DefaultInstallPath(const std::string& strPath)
{
    const std::string rest = strPath.substr(std::min<size_t>(3, strPath.size()));
    return platform::DefaultInstallDrive().toLocal8Bit().toStdString() + rest;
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
