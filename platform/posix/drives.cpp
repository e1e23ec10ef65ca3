#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/statvfs.h>

namespace platform {

namespace {

// Filesystems of the kernel's own state and mount machinery: they hold no user files.
const QSet<QString>& PseudoTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),      QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devtmpfs"),   QStringLiteral("devpts"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),     QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),  QStringLiteral("nfsd"),       QStringLiteral("nsfs"),
        QStringLiteral("selinuxfs"),   QStringLiteral("smackfs"),    QStringLiteral("fuse.lxcfs"),
        QStringLiteral("fuse.portal"),
    };
    return types;
}

// Network and cluster filesystems, and the shared folders of virtual machines, which Windows
// guests see as network drives too.
const QSet<QString>& NetworkTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("nfs"),          QStringLiteral("nfs4"),           QStringLiteral("cifs"),
        QStringLiteral("smb3"),         QStringLiteral("smbfs"),          QStringLiteral("ncpfs"),
        QStringLiteral("afs"),          QStringLiteral("ceph"),           QStringLiteral("glusterfs"),
        QStringLiteral("9p"),           QStringLiteral("davfs"),          QStringLiteral("coda"),
        QStringLiteral("lustre"),       QStringLiteral("gpfs"),           QStringLiteral("beegfs"),
        QStringLiteral("orangefs"),     QStringLiteral("vboxsf"),         QStringLiteral("vmhgfs"),
        QStringLiteral("prl_fs"),       QStringLiteral("sshfs"),          QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),  QStringLiteral("fuse.s3fs"),      QStringLiteral("fuse.gcsfuse"),
        QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.cephfs"),  QStringLiteral("fuse.curlftpfs"),
        QStringLiteral("fuse.davfs"),   QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.vmhgfs-fuse"),
        QStringLiteral("fuse.juicefs"), QStringLiteral("fuse.goofys"),    QStringLiteral("fuse.blobfuse2"),
    };
    return types;
}

// FUSE views of phones, cameras and players plugged in over USB.
bool IsRemovableFuseType(const QString& type)
{
    static const QSet<QString> types = {
        QStringLiteral("fuse.jmtpfs"),  QStringLiteral("fuse.simple-mtpfs"), QStringLiteral("fuse.go-mtpfs"),
        QStringLiteral("fuse.mtpfs"),   QStringLiteral("fuse.ifuse"),
    };
    return types.contains(type);
}

bool IsRamType(const QString& type)
{
    // rootfs: the initial RAM filesystem, still the root where nothing was mounted over it
    return type == QLatin1String("tmpfs") || type == QLatin1String("ramfs") || type == QLatin1String("rootfs");
}

bool IsOpticalType(const QString& type)
{
    return type == QLatin1String("iso9660") || type == QLatin1String("udf");
}

bool IsFuseType(const QString& type)
{
    return type == QLatin1String("fuse") || type.startsWith(QLatin1String("fuse."));
}

// A FUSE program names its source freely; network ones name the far side the usual ways:
// "host:/path" or "user@host:path", "//server/share", "scheme://...". Local ones (bindfs,
// mergerfs, encrypted folders) name a folder or a bare word.
bool NamesARemoteSide(const QString& source)
{
    if (source.startsWith(QLatin1String("//")) || source.contains(QLatin1String("://")))
        return true;
    const int colon = source.indexOf(QLatin1Char(':'));
    const int slash = source.indexOf(QLatin1Char('/'));
    return colon > 0 && (slash < 0 || colon < slash);
}

// Block devices whose storage is memory.
bool IsRamDevice(const QString& device)
{
    return device.startsWith(QLatin1String("/dev/ram")) || device.startsWith(QLatin1String("/dev/zram"));
}

// The mount table writes space, tab, newline and backslash as "\ooo" octal escapes.
bool IsOctalEscape(const QByteArray& field, int i)
{
    if (field.at(i) != '\\' || i + 3 >= field.size())
        return false;
    for (int k = i + 1; k <= i + 3; ++k) {
        if (field.at(k) < '0' || field.at(k) > '7')
            return false;
    }
    return field.at(i + 1) <= '3'; // one byte: at most \377
}

QString DecodeMountField(const QByteArray& field)
{
    QByteArray decoded;
    decoded.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (IsOctalEscape(field, i)) {
            decoded.append(static_cast<char>(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            decoded.append(field.at(i));
        }
    }
    return QString::fromLocal8Bit(decoded);
}

bool MountHolds(const QString& mountPoint, const QString& path)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// The absolute path with its existing part resolved through symbolic links; the part that does
// not exist yet is kept as written.
QString ResolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        rest.prepend(existing.mid(slash));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    if (canonical == QLatin1String("/"))
        return rest.isEmpty() ? canonical : rest;
    return canonical + rest;
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

} // namespace

SystemDriveInfo::SystemDriveInfo(const QString& strMountInfoPath, const QString& strSysfsRoot)
    : m_strMountInfoPath(strMountInfoPath), m_strSysfsRoot(strSysfsRoot)
{
}

QByteArray SystemDriveInfo::MountInfo() const
{
    QFile file(m_strMountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll(); // a proc file reports no size; readAll reads to its end
}

// A partition carries no removable flag of its own: its disk's flag counts.
bool SystemDriveInfo::IsRemovableDevice(const QString& strDevice) const
{
    QString deviceName = QFileInfo(strDevice).canonicalFilePath(); // /dev/disk/by-*, /dev/mapper/*
    if (deviceName.isEmpty())
        deviceName = strDevice;
    deviceName = deviceName.mid(deviceName.lastIndexOf(QLatin1Char('/')) + 1);
    if (deviceName.isEmpty())
        return false;
    QString deviceDir = QFileInfo(m_strSysfsRoot + QStringLiteral("/class/block/") + deviceName)
                            .canonicalFilePath();
    if (deviceDir.isEmpty())
        return false;
    if (QFileInfo::exists(deviceDir + QStringLiteral("/partition")))
        deviceDir = QFileInfo(deviceDir).path();
    return ReadSmallFile(deviceDir + QStringLiteral("/removable")).trimmed() == "1";
}

bool SystemDriveInfo::FreeBytes(const QString& strPath, quint64* pBytes) const
{
    struct statvfs info = {};
    if (strPath.isEmpty() || ::statvfs(QFile::encodeName(strPath).constData(), &info) != 0)
        return false;
    *pBytes = static_cast<quint64>(info.f_bfree) * static_cast<quint64>(info.f_frsize);
    return true;
}

// A line: id parent major:minor root mount-point options [optional fields] - type source options
std::vector<MountEntry> ParseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.strMountPoint = DecodeMountField(fields.at(4));
        entry.strFsType = DecodeMountField(fields.at(separator + 1));
        entry.strSource = DecodeMountField(fields.at(separator + 2));
        if (entry.strMountPoint.startsWith(QLatin1Char('/')))
            entries.push_back(entry);
    }
    return entries;
}

// Any local filesystem that holds files is a fixed drive (disks, pools such as zfs, the overlay
// root of a container, local FUSE folders), unless its storage goes away with a removable disk,
// lives across a network, in memory or on an optical disc. Pseudo filesystems are no drives.
DriveKind KindOfMount(const MountEntry& mount, const DriveInfoSource& source)
{
    const QString& type = mount.strFsType;
    if (PseudoTypes().contains(type))
        return DriveKind::Unknown;
    if (IsRamType(type))
        return DriveKind::Ram;
    if (NetworkTypes().contains(type) || (IsFuseType(type) && NamesARemoteSide(mount.strSource)))
        return DriveKind::Network;
    if (IsOpticalType(type))
        return DriveKind::Optical;
    if (IsRemovableFuseType(type))
        return DriveKind::Removable;
    if (mount.strSource.startsWith(QLatin1String("/dev/"))) {
        if (IsRamDevice(mount.strSource))
            return DriveKind::Ram;
        if (source.IsRemovableDevice(mount.strSource))
            return DriveKind::Removable;
    }
    return DriveKind::Fixed;
}

bool FindMountOf(const QString& strPath, MountEntry* pMount)
{
    if (!strPath.startsWith(QLatin1Char('/')))
        return false;
    const QString path = ResolvedPath(strPath);
    const std::vector<MountEntry> mounts = ParseMountInfo(CurrentDriveInfoSource().MountInfo());
    const MountEntry* pBest = nullptr;
    for (const MountEntry& mount : mounts) {
        // ">=": a later mount over the same point hides the earlier one
        if (MountHolds(mount.strMountPoint, path) &&
            (pBest == nullptr || mount.strMountPoint.size() >= pBest->strMountPoint.size()))
            pBest = &mount;
    }
    if (pBest == nullptr)
        return false;
    *pMount = *pBest;
    return true;
}

DriveKind DriveKindOf(const QString& strPath)
{
    MountEntry mount;
    if (!FindMountOf(strPath, &mount))
        return DriveKind::Unknown;
    return KindOfMount(mount, CurrentDriveInfoSource());
}

QString DriveRootOf(const QString& strPath)
{
    MountEntry mount;
    return FindMountOf(strPath, &mount) ? mount.strMountPoint : QString();
}

// The home folder takes the place of the first fixed drive; the root folder, the system's own
// drive, is the fallback.
QString DefaultInstallDrive()
{
    QString home = QDir::homePath();
    if (DriveKindOf(home) != DriveKind::Fixed)
        return QStringLiteral("/");
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

} // namespace platform
