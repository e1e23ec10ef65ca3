#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// Drives, as the install page needs them. On Windows a drive is a drive letter (or a UNC share)
// and its root "D:/"; on Linux a "drive" is the mounted filesystem that holds a path and its root
// is that filesystem's mount point. The mount-table part (MountEntry to FindMountOf) describes the
// Linux machine and exists only there; the source's FreeBytes answers on both.
namespace platform {

struct MountEntry
{
    QString strMountPoint; // absolute, escapes of the mount table decoded
    QString strFsType;     // "ext4", "nfs4", "fuse.sshfs", ...
    QString strSource;     // "/dev/sda1", "server:/export", "tmpfs", ...
};

enum class DriveKind
{
    Unknown,   // no drive: nothing mounted there, or a pseudo filesystem (proc, sysfs, cgroup, ...)
    Fixed,     // a local filesystem that holds files and stays in the machine (disks, zfs, overlay, ...)
    Removable, // a block device the kernel marks removable (USB sticks, card readers)
    Network,
    Optical,
    Ram,
};

// Where the drive queries read the machine's state. Tests install their own with
// SetDriveInfoSource, to feed a mount table, removable flags and free space.
class DriveInfoSource
{
public:
    virtual ~DriveInfoSource() = default;
    // The text of the mount table, in the format of /proc/self/mountinfo.
    virtual QByteArray MountInfo() const = 0;
    // Whether the block device named by a mount source ("/dev/sdb1") is removable.
    virtual bool IsRemovableDevice(const QString& strDevice) const = 0;
    // Total free bytes of the filesystem that holds path (the reserved part included); false
    // when the query fails.
    virtual bool FreeBytes(const QString& strPath, quint64* pBytes) const = 0;
};

// The machine's own: the mount table file, the removable flags below the sysfs folder, statvfs.
class SystemDriveInfo : public DriveInfoSource
{
public:
    explicit SystemDriveInfo(const QString& strMountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                             const QString& strSysfsRoot = QStringLiteral("/sys"));
    QByteArray MountInfo() const override;
    bool IsRemovableDevice(const QString& strDevice) const override;
    bool FreeBytes(const QString& strPath, quint64* pBytes) const override;

private:
    QString m_strMountInfoPath;
    QString m_strSysfsRoot;
};

// Replaces the source of every query below; null returns to the machine's own. Not owned.
void SetDriveInfoSource(const DriveInfoSource* pSource);
const DriveInfoSource& CurrentDriveInfoSource();

// The entries of a mount table; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);

// The kind of a mounted filesystem, from its type, its source and the removable flag. Every local
// filesystem that holds files is Fixed unless it is removable, network, RAM-only or optical.
DriveKind KindOfMount(const MountEntry& mount, const DriveInfoSource& source);

// The mount that holds an absolute path (existing parts resolved through symbolic links; the
// deepest mount point wins, a later mount over the same point hides an earlier one). False for
// a relative or empty path, or when no mount holds it.
bool FindMountOf(const QString& strPath, MountEntry* pMount);

// The kind of the drive holding a path; Unknown when no mount holds it.
DriveKind DriveKindOf(const QString& strPath);

// The mount point holding a path; empty when there is none.
QString DriveRootOf(const QString& strPath);

// Total free bytes of the drive holding path; false when the query fails.
bool DriveFreeBytes(const QString& strPath, quint64* pBytes);

// The root (ending in "/") of the drive an installation is proposed on: the first fixed drive
// from D: to Z:, else C:/ on Windows; the home folder when it lies on a fixed drive, else "/", on
// Linux.
QString DefaultInstallDrive();

} // namespace platform
