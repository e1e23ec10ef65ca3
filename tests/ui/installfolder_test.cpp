// The folder the install page proposes: the default where the user can write, the per-user
// programs folder where not.
#include "ui/installfolder.h"

#include "common/userfolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A folder nobody writes into, the administrator included: the kernel's own.
QString UnwritableFolder()
{
#ifdef _WIN32
    return QStringLiteral("Z:/proc");
#else
    return QStringLiteral("/proc");
#endif
}

} // namespace

TEST(InstallFolder, TheDefaultStaysWhereTheUserCanWrite)
{
    QTemporaryDir tmp;
    const QString missingBelowWritable = tmp.path() + "/Program Files/Mirabo";
    EXPECT_EQ(installfolder::Proposed(missingBelowWritable), missingBelowWritable);
    EXPECT_EQ(installfolder::Proposed(tmp.path()), tmp.path());
}

TEST(InstallFolder, AnUnwritableDefaultGivesThePerUserProgramsFolder)
{
    UserFolders home;
    const QString perUser =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Programs/Mirabo";
    EXPECT_EQ(installfolder::Proposed(UnwritableFolder() + "/Program Files/Mirabo"), perUser);
    EXPECT_EQ(installfolder::Proposed(UnwritableFolder()), perUser);
}
