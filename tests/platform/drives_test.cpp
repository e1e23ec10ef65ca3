/*
 * Checks how a path is matched to a mounted drive and how that drive is classified. The DrivesTest
 * cases fill a made-up mount table through FakeDriveInfo, which the platform functions query while
 * it lives; the mount points need not be real mounts. The SystemDriveInfo tests use files laid out
 * like the kernel's, or the machine's own tables. The path therefore goes from link resolution,
 * through the deepest matching mount, to a kind derived from filesystem type, source and removable
 * flag.
 */
#include "platform/drives.h"
#include "platform/fakedriveinfo.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::DriveKind;

namespace {

// Turns a kind into text so that a failed comparison names both kinds. The "?" is reached only by
// a value outside the enumeration.
const char* KindName(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Unknown: return "Unknown";
    case DriveKind::Fixed: return "Fixed";
    case DriveKind::Removable: return "Removable";
    case DriveKind::Network: return "Network";
    case DriveKind::Optical: return "Optical";
    case DriveKind::Ram: return "Ram";
    }
    return "?";
}

// Mount points below a real, symlink-free temporary folder.
class DrivesTest : public ::testing::Test
{
protected:
    // Lookups resolve symbolic links, so a mount point registered through a linked temporary
    // folder would never match the resolved path.
    QString Base() const { return QFileInfo(m_tmp.path()).canonicalFilePath(); }

    QTemporaryDir m_tmp;
    FakeDriveInfo m_drives;
};

} // namespace

TEST(MountInfo, ParsesFieldsEscapesAndOptionalTags)
{
    // Seven lines, four of them valid. The number of tags before the lone "-" varies from none to
    // two, so type and source have to be located from the dash. Octal escapes are decoded: \040 is
    // a space and \134 a backslash. The garbage line, the one with nothing after its dash and the
    // empty one are skipped without disturbing the rest.
    const QByteArray text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/USB\\040Stick rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "41 28 0:50 / /mnt/back\\134slash rw - fuse.sshfs me@host:/home\\040dir rw\n"
        "42 28 0:51 / /mnt/notag rw - nfs4 server:/export rw\n"
        "garbage line\n"
        "43 28 0:52 / /mnt/short rw -\n"
        "\n";
    const std::vector<platform::MountEntry> mounts = platform::ParseMountInfo(text);
    // Has to stop the test on failure, since the lines below index into the vector.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].strMountPoint, "/");
    EXPECT_EQ(mounts[0].strFsType, "ext4");
    EXPECT_EQ(mounts[0].strSource, "/dev/vda");
    EXPECT_EQ(mounts[1].strMountPoint, "/media/USB Stick");
    EXPECT_EQ(mounts[1].strFsType, "vfat");
    EXPECT_EQ(mounts[1].strSource, "/dev/sdb1");
    EXPECT_EQ(mounts[2].strMountPoint, "/mnt/back\\slash");
    EXPECT_EQ(mounts[2].strSource, "me@host:/home dir");
    EXPECT_EQ(mounts[3].strFsType, "nfs4");
}

// Every local filesystem that holds files is fixed, whatever its kind, unless it is removable,
// network, RAM-only or optical; pseudo filesystems are no drives at all.
TEST_F(DrivesTest, LocalFilesystemsThatHoldFilesAreFixed)
{
    // One table covers the classification rules. Each name doubles as a mount point and must be
    // unique, or a later row would hide an earlier one.
    struct Case
    {
        const char* name;
        const char* type;
        const char* source;
        bool removable;
        DriveKind expected;
    };
    // The type alone does not decide. ext4 on /dev/zram0 is RAM, and a FUSE mount with a source
    // like "backup@nas:/volume1" or "//nas/share" is a network drive, while mergerfs with
    // "/mnt/disk1:/mnt/disk2" stays fixed although its source has a colon. The phone row is
    // removable by its type, without the device flag.
    const Case cases[] = {
        {"ext2", "ext2", "/dev/sda3", false, DriveKind::Fixed},
        {"ext3", "ext3", "/dev/sda4", false, DriveKind::Fixed},
        {"ext4", "ext4", "/dev/sda1", false, DriveKind::Fixed},
        {"xfs", "xfs", "/dev/nvme0n1p2", false, DriveKind::Fixed},
        {"btrfs", "btrfs", "/dev/mapper/root", false, DriveKind::Fixed},
        {"zfs", "zfs", "rpool/ROOT/debian", false, DriveKind::Fixed},
        {"f2fs", "f2fs", "/dev/mmcblk0p2", false, DriveKind::Fixed},
        {"overlay", "overlay", "overlay", false, DriveKind::Fixed},
        {"bindfs", "fuse.bindfs", "/srv/data", false, DriveKind::Fixed},
        {"mergerfs", "fuse.mergerfs", "/mnt/disk1:/mnt/disk2", false, DriveKind::Fixed},
        {"encrypted", "fuse.gocryptfs", "/home/me/.cipher", false, DriveKind::Fixed},
        {"ntfs", "fuseblk", "/dev/sdc2", false, DriveKind::Fixed},
        {"virtiofs", "virtiofs", "hostroot", false, DriveKind::Fixed},
        {"usb", "vfat", "/dev/sdb1", true, DriveKind::Removable},
        {"usbext4", "ext4", "/dev/sdd", true, DriveKind::Removable},
        {"usbntfs", "fuseblk", "/dev/sde1", true, DriveKind::Removable},
        {"phone", "fuse.jmtpfs", "jmtpfs", false, DriveKind::Removable},
        {"tmpfs", "tmpfs", "tmpfs", false, DriveKind::Ram},
        {"ramfs", "ramfs", "none", false, DriveKind::Ram},
        {"rootfs", "rootfs", "rootfs", false, DriveKind::Ram},
        {"zram", "ext4", "/dev/zram0", false, DriveKind::Ram},
        {"ramdisk", "ext2", "/dev/ram0", false, DriveKind::Ram},
        {"nfs", "nfs", "server:/export", false, DriveKind::Network},
        {"nfs4", "nfs4", "server:/export", false, DriveKind::Network},
        {"cifs", "cifs", "//server/share", false, DriveKind::Network},
        {"smb3", "smb3", "//server/share", false, DriveKind::Network},
        {"sshfs", "fuse.sshfs", "me@host:/home", false, DriveKind::Network},
        {"9p", "9p", "hostshare", false, DriveKind::Network},
        {"ceph", "ceph", "10.0.0.1:6789:/", false, DriveKind::Network},
        {"vboxsf", "vboxsf", "shared", false, DriveKind::Network},
        {"fusedav", "fuse", "https://dav.example/files", false, DriveKind::Network},
        {"fusehost", "fuse.somefs", "backup@nas:/volume1", false, DriveKind::Network},
        {"fuseshare", "fuse.otherfs", "//nas/share", false, DriveKind::Network},
        {"iso", "iso9660", "/dev/sr0", false, DriveKind::Optical},
        {"udf", "udf", "/dev/sr1", false, DriveKind::Optical},
        {"proc", "proc", "proc", false, DriveKind::Unknown},
        {"sysfs", "sysfs", "sysfs", false, DriveKind::Unknown},
        {"cgroup", "cgroup", "cgroup", false, DriveKind::Unknown},
        {"cgroup2", "cgroup2", "cgroup2", false, DriveKind::Unknown},
        {"devtmpfs", "devtmpfs", "udev", false, DriveKind::Unknown},
        {"devpts", "devpts", "devpts", false, DriveKind::Unknown},
        {"mqueue", "mqueue", "mqueue", false, DriveKind::Unknown},
        {"debugfs", "debugfs", "debugfs", false, DriveKind::Unknown},
        {"securityfs", "securityfs", "securityfs", false, DriveKind::Unknown},
        {"autofs", "autofs", "systemd-1", false, DriveKind::Unknown},
        {"binfmt", "binfmt_misc", "binfmt_misc", false, DriveKind::Unknown},
        {"lxcfs", "fuse.lxcfs", "lxcfs", false, DriveKind::Unknown},
        {"fusectl", "fusectl", "fusectl", false, DriveKind::Unknown},
    };
    // Gives the root a fixed drive. A pseudo filesystem must then answer Unknown itself, and a
    // lookup that skipped its mount and fell through to "/" would be caught as Fixed.
    m_drives.Mount("/", "ext4", "/dev/vda");
    for (const Case& c : cases) {
        m_drives.Mount(Base() + "/" + c.name, c.type, c.source);
        // The flag is stored per source, not per mount point, so a removable row needs a source
        // that no other row uses.
        if (c.removable)
            m_drives.SetRemovable(c.source);
    }
    for (const Case& c : cases) {
        // These folders do not exist on disk; an install path has to be classified before it is
        // created.
        const QString inside = Base() + "/" + c.name + "/Program Files/Mirabo";
        EXPECT_STREQ(KindName(platform::DriveKindOf(inside)), KindName(c.expected)) << c.name;
    }
}

// Only block devices carry a removable flag: a source that merely shares a device's name does
// not borrow it.
TEST_F(DrivesTest, TheRemovableFlagBelongsToBlockDevicesOnly)
{
    // Both sources are flagged removable below, yet neither is a path under /dev, so both mounts
    // have to stay fixed.
    m_drives.Mount("/", "overlay", "overlay");
    m_drives.Mount(Base() + "/pool", "zfs", "sdb1");
    m_drives.SetRemovable("overlay");
    m_drives.SetRemovable("sdb1");
    EXPECT_EQ(platform::DriveKindOf(Base() + "/pool/x"), DriveKind::Fixed);
    EXPECT_EQ(platform::DriveKindOf(Base() + "/x"), DriveKind::Fixed);
}

TEST_F(DrivesTest, TheDeepestAndLatestMountHoldsThePath)
{
    m_drives.Mount("/", "ext4", "/dev/vda");
    m_drives.Mount(Base() + "/data", "nfs", "server:/data");
    m_drives.Mount(Base() + "/data/local", "ext4", "/dev/sdb1");
    // The same mount point is listed twice. The later tmpfs covers the earlier ext4, just as a
    // second mount hides the first, so the kind below is Ram.
    m_drives.Mount(Base() + "/shadowed", "ext4", "/dev/sdc1");
    m_drives.Mount(Base() + "/shadowed", "tmpfs", "tmpfs");

    EXPECT_EQ(platform::DriveRootOf(Base() + "/data/x"), Base() + "/data");
    EXPECT_EQ(platform::DriveRootOf(Base() + "/data/local/x/y"), Base() + "/data/local");
    EXPECT_EQ(platform::DriveRootOf(Base() + "/data/local"), Base() + "/data/local");
    EXPECT_EQ(platform::DriveRootOf(Base() + "/database"), "/") << "a prefix of a name is no parent";
    // The ".." is resolved before matching: the path becomes /other beside /data, which only the
    // root mount holds.
    EXPECT_EQ(platform::DriveRootOf(Base() + "/data/../other"), "/");
    EXPECT_EQ(platform::DriveKindOf(Base() + "/shadowed/x"), DriveKind::Ram);
    EXPECT_EQ(platform::DriveKindOf(Base() + "/data/local/x"), DriveKind::Fixed);
    EXPECT_EQ(platform::DriveKindOf(Base() + "/data/x"), DriveKind::Network);
}

// No "/" is mounted here, so a path outside the single disk has no drive to fall back on. Relative
// paths are not completed from the working directory, and "C:/Program Files" counts as relative
// too.
TEST_F(DrivesTest, RelativeEmptyAndUnmountedPathsHaveNoDrive)
{
    m_drives.Mount(Base() + "/disk", "ext4", "/dev/sda1");
    for (const QString& path : {QString(), QString("Program Files/Mirabo"), QString("./disk"),
                                QString("C:/Program Files"), Base() + "/elsewhere"}) {
        EXPECT_EQ(platform::DriveRootOf(path), QString()) << path.toStdString();
        EXPECT_EQ(platform::DriveKindOf(path), DriveKind::Unknown) << path.toStdString();
    }
}

TEST_F(DrivesTest, SymbolicLinksLeadToTheDriveTheyPointInto)
{
    m_drives.Mount("/", "ext4", "/dev/vda");
    m_drives.Mount(Base() + "/share", "cifs", "//server/share");
    // The folder and link are real because links are resolved on the actual filesystem; only the
    // mount itself is made up.
    ASSERT_TRUE(QDir().mkpath(Base() + "/share/folder"));
    ASSERT_TRUE(QFile::link(Base() + "/share/folder", Base() + "/link"));
    // The tail "new/sub" does not exist. The existing part still has to be resolved, giving
    // share/folder/new/sub and thus the share rather than the root drive.
    EXPECT_EQ(platform::DriveRootOf(Base() + "/link/new/sub"), Base() + "/share");
    EXPECT_EQ(platform::DriveKindOf(Base() + "/link"), DriveKind::Network);
}

// A fake sysfs: sdb is a removable disk with one partition, sda a fixed one.
TEST(SystemDriveInfo, ReadsTheRemovableFlagOfTheDiskOfAPartition)
{
    QTemporaryDir sysfs;
    const QString devices = sysfs.path() + "/devices/pci0000:00/block";
    // Mirrors the kernel's layout: a partition folder lies inside its disk's folder and has a
    // "partition" file, while the "removable" file exists only for the disk.
    const auto makeDisk = [&](const QString& disk, const char* removable) {
        ASSERT_TRUE(QDir().mkpath(devices + "/" + disk + "/" + disk + "1"));
        ASSERT_TRUE(testsupport::WriteFile(devices + "/" + disk + "/removable", removable));
        ASSERT_TRUE(testsupport::WriteFile(devices + "/" + disk + "/" + disk + "1/partition", "1\n"));
    };
    makeDisk("sda", "0\n");
    makeDisk("sdb", "1\n");
    ASSERT_TRUE(QDir().mkpath(sysfs.path() + "/class/block"));
    for (const QString name : {"sda", "sda1", "sdb", "sdb1"}) {
        // class/block is a flat list of links into the device tree. "sdb1" leads to sdb/sdb1 and
        // "sdb" to sdb, so the parent disk can be found only by following the link.
        const QString target = devices + "/" + name.left(3) + (name.size() > 3 ? "/" + name : "");
        ASSERT_TRUE(QFile::link(target, sysfs.path() + "/class/block/" + name));
    }

    // The mount table named here does not exist, which does not matter as only the removable flags
    // are queried.
    const platform::SystemDriveInfo info(sysfs.path() + "/mountinfo", sysfs.path());
    // The partition has no flag of its own, so the answer must come from the disk above it.
    EXPECT_TRUE(info.IsRemovableDevice("/dev/sdb1"));
    EXPECT_TRUE(info.IsRemovableDevice("/dev/sdb"));
    EXPECT_FALSE(info.IsRemovableDevice("/dev/sda1"));
    EXPECT_FALSE(info.IsRemovableDevice("/dev/sda"));
    EXPECT_FALSE(info.IsRemovableDevice("/dev/sdz9")) << "unknown devices are not removable";
    EXPECT_FALSE(info.IsRemovableDevice(""));
}

// The table is handed over byte for byte, without parsing. A file that cannot be read gives an
// empty table.
TEST(SystemDriveInfo, ReadsTheMountTableFromItsFile)
{
    QTemporaryDir tmp;
    const QByteArray table = "28 1 254:0 / / rw - ext4 /dev/vda rw\n";
    ASSERT_TRUE(testsupport::WriteFile(tmp.path() + "/mountinfo", table));
    EXPECT_EQ(platform::SystemDriveInfo(tmp.path() + "/mountinfo").MountInfo(), table);
    EXPECT_TRUE(platform::SystemDriveInfo(tmp.path() + "/missing").MountInfo().isEmpty());
}

// No fake is installed here, so the queries go to the machine's real mount table.
TEST(SystemDriveInfo, TheMachinesOwnTableHoldsTheRoot)
{
    EXPECT_EQ(platform::DriveRootOf("/"), "/");
    QTemporaryDir tmp;
    const QString root = platform::DriveRootOf(tmp.path());
    // Needed beside the next check, because every string starts with an empty one.
    EXPECT_FALSE(root.isEmpty());
    EXPECT_TRUE(QFileInfo(tmp.path()).canonicalFilePath().startsWith(root));
}

// Whatever the machine's disks are, its /proc is the kernel's process filesystem, never a drive.
TEST(SystemDriveInfo, TheMachinesProcFilesystemIsNoDrive)
{
    // /proc/self is itself a link to a process folder, but that lies in /proc as well. The mount
    // has a root although it is not classed as a drive.
    EXPECT_EQ(platform::DriveRootOf("/proc/self"), "/proc");
    EXPECT_EQ(platform::DriveKindOf("/proc/self"), DriveKind::Unknown);
}

// The total free space, reserved blocks included, as the volume reports it.
TEST(SystemDriveInfo, FreeBytesAreTheVolumesTotalFreeSpace)
{
    QTemporaryDir tmp;
    quint64 freeBytes = 0;
    ASSERT_TRUE(platform::DriveFreeBytes(tmp.path(), &freeBytes));
    const qint64 expected = QStorageInfo(tmp.path()).bytesFree();
    // 256 shifted left by 20 is 268435456 bytes, or 256 MiB.
    const qint64 slack = 256ll << 20; // other programs write meanwhile
    EXPECT_NEAR(static_cast<double>(freeBytes), static_cast<double>(expected), static_cast<double>(slack));

    // An arbitrary value that must survive both failing calls: the output is written only on
    // success.
    quint64 untouched = 7;
    EXPECT_FALSE(platform::DriveFreeBytes(tmp.path() + "/missing/folder", &untouched));
    EXPECT_FALSE(platform::DriveFreeBytes(QString(), &untouched));
    EXPECT_EQ(untouched, 7u);
}
