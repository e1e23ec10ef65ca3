// The root's launcher gets the DLLs and Qt plugins of the version's updater folder beside it.
#include "engine/talvoupdateimp.h"

#include "common/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(LauncherRuntime, TheUpdaterFoldersDllsAndPluginsGoBesideTheRootsLauncher)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Mirabo";
    const QString updater = root + "/2.0/RUZuroRuzazaDir";
    WriteFile(updater + "/Qt5Core.dll", "qt core 5.15");
    WriteFile(updater + "/platforms/qwindows.dll", "platform plugin");
    WriteFile(updater + "/RUZuroRuzaza.exe", "the updater stays where it is");
    // The root already holds a DLL of the same name, so the check of its content shows that the
    // copy replaces it and does not skip it.
    WriteFile(root + "/Qt5Core.dll", "an older qt");
    CTalvoUpdateImp engine;
    engine.PlaceLauncherRuntime(root, updater);
    EXPECT_EQ(ReadFile(root + "/Qt5Core.dll"), "qt core 5.15");
    EXPECT_EQ(ReadFile(root + "/platforms/qwindows.dll"), "platform plugin");
    // Programs are not part of the runtime: the updater stays in its own folder.
    EXPECT_FALSE(QFileInfo::exists(root + "/RUZuroRuzaza.exe"));
    // A plugin folder the updater folder lacks is not created in the root either.
    EXPECT_FALSE(QFileInfo::exists(root + "/styles"));
}

// A build without DLLs (Linux) leaves the root as it is.
TEST(LauncherRuntime, NothingToCopyLeavesTheRootAlone)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Mirabo";
    WriteFile(root + "/2.0/RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater");
    CTalvoUpdateImp engine;
    engine.PlaceLauncherRuntime(root, root + "/2.0/RUZuroRuzazaDir");
    // Listing all files below the root catches a stray copy wherever it might land, and shows that
    // the updater itself was not moved.
    EXPECT_EQ(testsupport::ListFilesBelow(root), QStringList({"2.0/RUZuroRuzazaDir/RUZuroRuzaza.exe"}));
}
