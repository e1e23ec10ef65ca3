/*
 * Checks the dialog's default install path, fixed-drive test, drive root and free-space figure
 * against a fake mount table, so that the answers don't depend on the disks of the machine. The
 * queries are called on the class without a dialog. Each test first describes mounts or free bytes
 * through the fake and then asks about plain path strings. The last test uses no fake and asks the
 * real system about a folder that does not exist.
 */
#include "ui/ruzuroruzaza.h"

#include "platform/fakedriveinfo.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr quint64 kGiB = quint64(1) << 30;

// A machine whose root is a fixed disk and whose home folder, a temporary one, is a mount of
// its own; HOME points at it while the test runs.
class DriveQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strSavedHome = qgetenv("HOME");
        // Links in the temporary path are resolved first. canonicalFilePath gives an empty string
        // for a missing path, so it is asked of the existing folder and /home/user, which is not
        // created, is appended.
        m_strHome = QFileInfo(m_tmp.path()).canonicalFilePath() + "/home/user";
        qputenv("HOME", QFile::encodeName(m_strHome));
        m_drives.Mount("/", "ext4", "/dev/sda1");
    }
    void TearDown() override { qputenv("HOME", m_strSavedHome); }

    void MountHome(const QString& type, const QString& source) { m_drives.Mount(m_strHome, type, source); }

    QTemporaryDir m_tmp;
    QByteArray m_strSavedHome;
    QString m_strHome;
    FakeDriveInfo m_drives;
};

} // namespace

TEST_F(DriveQueriesTest, ProposesTheHomeFolderWhenItIsOnAFixedDisk)
{
    MountHome("xfs", "/dev/nvme0n1p3");
    // The drive letter is dropped and the rest goes below the home folder.
    EXPECT_EQ(RUZuroRuzaza::DefaultInstallPath("D:/Program Files/Mirabo"),
              (m_strHome + "/Program Files/Mirabo").toStdString());
    EXPECT_EQ(RUZuroRuzaza::DefaultInstallPath("E:/"), (m_strHome + "/").toStdString());
    // A bare drive letter gives the same trailing slash as "E:/".
    EXPECT_EQ(RUZuroRuzaza::DefaultInstallPath("D:"), (m_strHome + "/").toStdString());
}

TEST_F(DriveQueriesTest, HomeOnTheRootDiskIsFixedToo)
{
    // Home has no mount of its own here, so the mount that counts is "/", on /dev/sda1.
    EXPECT_EQ(RUZuroRuzaza::DefaultInstallPath("D:/Program Files/Mirabo"),
              (m_strHome + "/Program Files/Mirabo").toStdString());
}

TEST_F(DriveQueriesTest, FallsBackToTheRootFolderWhenHomeIsNotFixed)
{
    struct Case
    {
        const char* type;
        const char* source;
        bool removable;
    };
    const Case cases[] = {{"nfs4", "server:/home", false}, {"cifs", "//server/home", false},
                          {"fuse.sshfs", "me@host:", false}, {"tmpfs", "tmpfs", false},
                          {"vfat", "/dev/sdb1", true},       {"iso9660", "/dev/sr0", false}};
    for (const Case& c : cases) {
        // A fresh table for each case keeps the home mount and removable mark of the previous
        // round out of this one.
        FakeDriveInfo drives;
        drives.Mount("/", "ext4", "/dev/sda1");
        drives.Mount(m_strHome, c.type, c.source);
        // Only the vfat case needs the mark; the other five must be refused by their type or
        // source alone.
        if (c.removable)
            drives.SetRemovable(c.source);
        EXPECT_FALSE(RUZuroRuzaza::IsFixedDrive(m_strHome)) << c.type;
        EXPECT_EQ(RUZuroRuzaza::DefaultInstallPath("D:/Program Files/Mirabo"), "/Program Files/Mirabo") << c.type;
    }
}

TEST_F(DriveQueriesTest, UsbSticksAndNetworkDrivesAreNotFixed)
{
    m_drives.Mount("/media/user/STICK", "vfat", "/dev/sdb1");
    m_drives.SetRemovable("/dev/sdb1");
    m_drives.Mount("/mnt/share", "smb3", "//server/share");
    m_drives.Mount("/data", "ext4", "/dev/sdc1");
    EXPECT_FALSE(RUZuroRuzaza::IsFixedDrive("/media/user/STICK/Apps"));
    EXPECT_FALSE(RUZuroRuzaza::IsFixedDrive("/mnt/share/Apps"));
    EXPECT_TRUE(RUZuroRuzaza::IsFixedDrive("/data/Apps"));
    // Nothing is mounted at /opt, so the ext4 root disk decides.
    EXPECT_TRUE(RUZuroRuzaza::IsFixedDrive("/opt/Apps"));
    // A relative or empty path lies below no mount and counts as not fixed.
    EXPECT_FALSE(RUZuroRuzaza::IsFixedDrive("relative/Apps"));
    EXPECT_FALSE(RUZuroRuzaza::IsFixedDrive(""));
}

TEST_F(DriveQueriesTest, TheDriveRootIsTheMountPointHoldingThePath)
{
    m_drives.Mount("/data", "ext4", "/dev/sdc1");
    EXPECT_EQ(RUZuroRuzaza::DriveRoot("/data/Program Files/Mirabo"), "/data");
    EXPECT_EQ(RUZuroRuzaza::DriveRoot("/opt/Mirabo"), "/");
    EXPECT_EQ(RUZuroRuzaza::DriveRoot("Mirabo"), "");
}

TEST_F(DriveQueriesTest, FreeSpaceIsTruncatedToWholeGigabytes)
{
    struct Case
    {
        const char* root;
        quint64 freeBytes;
        quint64 expectedGB;
    };
    // The figure is rounded down: 1.9 GiB gives 1, and one byte less than a GiB gives 0.
    const Case cases[] = {
        {"/a", kGiB * 19 / 10, 1},  {"/b", kGiB - 1, 0},        {"/c", 0, 0},
        {"/d", kGiB, 1},            {"/e", kGiB * 87 + kGiB / 2, 87},
        {"/f", kGiB * 6000, 6000},  // beyond 32 bits of bytes and of gigabytes * 1024
    };
    // All roots are set before the first is asked, so an answer taken from the wrong root shows
    // up.
    for (const Case& c : cases)
        m_drives.SetFreeBytes(c.root, c.freeBytes);
    for (const Case& c : cases)
        EXPECT_EQ(RUZuroRuzaza::GetDiskFreeGB(c.root), c.expectedGB) << c.root;
}

TEST_F(DriveQueriesTest, FreeSpaceIsZeroWhenTheQueryFails)
{
    EXPECT_EQ(RUZuroRuzaza::GetDiskFreeGB("/unreachable"), 0u);
}

TEST(DriveQueriesOnThisMachine, FreeSpaceOfAMissingRootIsZero)
{
    QTemporaryDir tmp;
    EXPECT_EQ(RUZuroRuzaza::GetDiskFreeGB(tmp.path() + "/no/such/root"), 0u);
    EXPECT_EQ(RUZuroRuzaza::GetDiskFreeGB(""), 0u);
}
