#include "platform/drives.h"

#include "platform/win32/widestring.h"

#include <QStringList>

#include <windows.h>

// Drives are drive letters: the root of "D:/Program Files" is "D:/". The mount-table part of the
// drives header describes the Linux machine and has no counterpart here; the replaceable source
// (platform/driveinfosource.cpp) answers the free space, as it does there.
namespace platform {

namespace {

bool IsDriveLetter(QChar letter)
{
    const char c = letter.toLatin1();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "D:\" for a path on drive D:, "\\server\share\" for a UNC path; empty for anything else.
std::wstring NativeRootOf(const QString& strPath)
{
    const QString root = DriveRootOf(strPath);
    return root.isEmpty() ? std::wstring() : NativeWidePath(root);
}

DriveKind KindOfType(UINT type)
{
    switch (type) {
    case DRIVE_FIXED:
        return DriveKind::Fixed;
    case DRIVE_REMOVABLE:
        return DriveKind::Removable;
    case DRIVE_REMOTE:
        return DriveKind::Network;
    case DRIVE_CDROM:
        return DriveKind::Optical;
    case DRIVE_RAMDISK:
        return DriveKind::Ram;
    default:
        return DriveKind::Unknown; // DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR
    }
}

} // namespace

DriveKind DriveKindOf(const QString& strPath)
{
    const std::wstring root = NativeRootOf(strPath);
    return root.empty() ? DriveKind::Unknown : KindOfType(::GetDriveTypeW(root.c_str()));
}

QString DriveRootOf(const QString& strPath)
{
    const QString path = QString(strPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.size() >= 2 && IsDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':'))
        return path.left(2).toUpper() + QLatin1Char('/');
    if (path.startsWith(QLatin1String("//"))) {
        const QStringList parts = path.mid(2).split(QLatin1Char('/'));
        if (parts.size() >= 2 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty())
            return QStringLiteral("//%1/%2/").arg(parts.at(0), parts.at(1));
    }
    return QString();
}

SystemDriveInfo::SystemDriveInfo(const QString& strMountInfoPath, const QString& strSysfsRoot)
    : m_strMountInfoPath(strMountInfoPath), m_strSysfsRoot(strSysfsRoot)
{
}

QByteArray SystemDriveInfo::MountInfo() const
{
    return QByteArray();
}

bool SystemDriveInfo::IsRemovableDevice(const QString&) const
{
    return false;
}

// The drive's total free bytes, not the part the user's quota leaves.
bool SystemDriveInfo::FreeBytes(const QString& strPath, quint64* pBytes) const
{
    if (strPath.isEmpty())
        return false;
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!::GetDiskFreeSpaceExW(LongWidePath(strPath).c_str(), &available, &total, &totalFree))
        return false;
    *pBytes = totalFree.QuadPart;
    return true;
}

QString DefaultInstallDrive()
{
    const DWORD letters = ::GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const QString root = QStringLiteral("%1:/").arg(QLatin1Char(letter));
        if ((letters & (1u << (letter - 'A'))) != 0 && DriveKindOf(root) == DriveKind::Fixed)
            return root;
    }
    return QStringLiteral("C:/");
}

} // namespace platform
