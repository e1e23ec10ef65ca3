/*
 * Runs the engine's start-up on small trees built in a temporary folder, once in update mode
 * through InitUpdate and once through InitInstall, then checks the engine's own path lists or what
 * is left on disk. Both tests write the layout marker and set the app and client folders before
 * the Init call.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace {

// Makes the comparison independent of the order in which the engine collected the paths;
// duplicates are kept, so a path listed twice would still fail.
QStringList Sorted(const std::vector<QString>& paths)
{
    QStringList list(paths.begin(), paths.end());
    list.sort();
    return list;
}

} // namespace

TEST(UserFileScan, CollectsIniFilesAndKeptNamesOfClientAndUpdaterFolders)
{
    QTemporaryDir tmp;
    const QString client = tmp.path() + "/Mirabo/TLClient_NewDirConstructure";
    WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    WriteFile(client + "/update.ini", "[url]\nid=1\n");
    WriteFile(client + "/layout.ini.bak", "");
    WriteFile(client + "/trader.cfg", "");
    WriteFile(client + "/style/blue/x.qss", "");
    WriteFile(client + "/TLClient.exe", "");
    WriteFile(client + "/RUZuroRuzazaDir/selfupdate.ini", "");
    WriteFile(client + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "");

    LogCapture log;
    CTalvoUpdateImp engine;
    engine.SetUpdateMode(true);
    engine.SetAppDir(client + "/RUZuroRuzazaDir");
    engine.SetClientDir(client);
    ASSERT_EQ(engine.InitUpdate("1", "http://127.0.0.1", 0, log.Log()), 0);

    // Paths are relative to the client folder with a leading slash. A name need not end in .ini:
    // layout.ini.bak is listed here, yet is absent from the list below.
    EXPECT_EQ(Sorted(engine.m_iniFiles),
              QStringList({"/IsNewDirConstructure.ini", "/RUZuroRuzazaDir/selfupdate.ini", "/layout.ini.bak",
                           "/update.ini"}));
    // Folders are entries of their own, so the single file x.qss yields three: /style, /style/blue
    // and the file.
    EXPECT_EQ(Sorted(engine.m_essentialFiles),
              QStringList({"/IsNewDirConstructure.ini", "/RUZuroRuzazaDir/selfupdate.ini", "/style", "/style/blue",
                           "/style/blue/x.qss", "/trader.cfg", "/update.ini"}));
}

TEST(LeftoverCleanup, RemovesTheOldUpdaterFolderBesideANewLayoutClient)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Mirabo";
    const QString client = root + "/TLClient_NewDirConstructure";
    WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    WriteFile(root + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "old updater");
    WriteFile(root + "/user.dat", "stays");
    CTalvoUpdateImp engine;
    engine.SetAppDir(client + "/RUZuroRuzazaDir");
    engine.SetClientDir(client);
    EXPECT_EQ(engine.InitInstall("1", "http://127.0.0.1", 0), 0);
    EXPECT_FALSE(QFile::exists(root + "/RUZuroRuzazaDir"));
    EXPECT_TRUE(QFile::exists(root + "/user.dat"));
}
