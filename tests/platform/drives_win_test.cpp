// Drives on Windows are drive letters, answered by the system.
#include "platform/drives.h"

#include <QStorageInfo>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A letter no drive uses on this machine, or 0.
char UnusedLetter()
{
    // Bit 0 stands for A, so D is bit 3 and Z is bit 25. The search runs down from Z and ends at
    // D, so A to C are never offered.
    const DWORD letters = ::GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter)
        if ((letters & (1u << (letter - 'A'))) == 0)
            return letter;
    return 0;
}

} // namespace

// The kind belongs to the drive, whatever follows the letter. A lower-case letter and backslashes
// have to work as well.
TEST(DrivesOnWindows, TheSystemDriveIsFixed)
{
    for (const QString& path : {QStringLiteral("C:/"), QStringLiteral("C:/Program Files/Mirabo"),
                                QStringLiteral("c:\\windows")})
        EXPECT_EQ(platform::DriveKindOf(path), platform::DriveKind::Fixed) << path.toStdString();
}

TEST(DrivesOnWindows, PathsWithoutADriveHaveNoKind)
{
    for (const QString& path : {QString(), QStringLiteral("Program Files"), QStringLiteral("/usr")})
        EXPECT_EQ(platform::DriveKindOf(path), platform::DriveKind::Unknown) << path.toStdString();
    // The test needs a free letter between D and Z; with none it fails here instead of querying a
    // drive that exists.
    const char unused = UnusedLetter();
    ASSERT_NE(unused, 0);
    const QString missing = QStringLiteral("%1:/Mirabo").arg(QLatin1Char(unused));
    EXPECT_EQ(platform::DriveKindOf(missing), platform::DriveKind::Unknown);
    quint64 bytes = 7;
    EXPECT_FALSE(platform::DriveFreeBytes(QStringLiteral("%1:/").arg(QLatin1Char(unused)), &bytes));
    EXPECT_FALSE(platform::DriveFreeBytes(QString(), &bytes));
    // The 7 set before both failing calls must still be there.
    EXPECT_EQ(bytes, 7u) << "a failed query leaves the result alone";
}

TEST(DrivesOnWindows, TheRootOfAPathIsItsDriveLetter)
{
    // A root comes back with an upper-case letter, forward slashes and a closing slash, so
    // "d:\Mirabo" gives "D:/" and even a bare "C:" gives "C:/". A network path needs both server
    // and share to have a root, and a digit is no drive letter.
    const struct { QString path; QString root; } rows[] = {
        {"D:/Program Files/Mirabo", "D:/"}, {"d:\\Mirabo", "D:/"}, {"C:", "C:/"},
        {"//server/share/Mirabo", "//server/share/"}, {"\\\\server\\share", "//server/share/"},
        {"//server", ""}, {"Mirabo", ""}, {"", ""}, {"1:/x", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::DriveRootOf(row.path), row.root) << row.path.toStdString();
}

TEST(DrivesOnWindows, FreeSpaceIsTheDrivesTotalFreeBytes)
{
    quint64 bytes = 0;
    ASSERT_TRUE(platform::DriveFreeBytes(QStringLiteral("C:/"), &bytes));
    EXPECT_GT(bytes, 0u);
    // Qt's own query of the same drive, moments apart on a disk that others write to: within
    // 1 GiB.
    const qint64 qtFree = QStorageInfo(QStringLiteral("C:/")).bytesFree();
    // The unsigned count is converted first so that the difference can be negative; 1 shifted left
    // by 30 is 1 GiB.
    EXPECT_LT(qAbs(static_cast<qint64>(bytes) - qtFree), qint64(1) << 30);
}

TEST(DrivesOnWindows, TheProposedDriveIsAFixedOneFromDOnOrC)
{
    const QString drive = platform::DefaultInstallDrive();
    // The form is exactly letter, colon and slash, as in "D:/". Stopping here also protects the
    // access to the first character below.
    ASSERT_EQ(drive.size(), 3);
    EXPECT_EQ(drive.mid(1), ":/");
    const char letter = drive.at(0).toLatin1();
    if (letter == 'C')
        return; // no fixed drive from D: on: the system drive
    EXPECT_GE(letter, 'D');
    EXPECT_LE(letter, 'Z');
    EXPECT_EQ(platform::DriveKindOf(drive), platform::DriveKind::Fixed);
    // The proposal must be the first fixed drive from D on: if it is F, neither D nor E may be
    // fixed.
    for (char earlier = 'D'; earlier < letter; ++earlier)
        EXPECT_NE(platform::DriveKindOf(QStringLiteral("%1:/").arg(QLatin1Char(earlier))), platform::DriveKind::Fixed);
}
