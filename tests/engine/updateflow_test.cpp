// One update from an installed client tree to the next version, against the nginx update
// server: check, download, unpack, carry the user's files over and place the packages.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/updateserver.h"
#include "download/httpdownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Gives the digest as lowercase hex text, the form the manifest's MD5 line carries.
QByteArray Md5(const QString& path)
{
    return QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Md5).toHex();
}

// Builds one package section of the manifest. MD5 and size are read from the archive on disk, so
// the archive must be written before this call and not changed afterwards. Number 1 with
// mirabo_core.zip and version 2 gives [file.1], url=/release/2.0/mirabo_core.zip and version=2.
QByteArray Section(int number, const QByteArray& name, const QByteArray& version, const QString& packagePath)
{
    return "[file." + QByteArray::number(number) + "]\r\nname=" + name + "\r\nurl=/release/2.0/" + name +
           "\r\nMD5=" + Md5(packagePath) + "\r\nsize=" + QByteArray::number(ReadFile(packagePath).size()) +
           "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=" + version + "\r\n";
}

} // namespace

// Calls the steps one by one instead of UpdateRun, so that the engine's state can be checked
// between them. Each step builds on the one before, hence the ASSERTs: after a failed step the
// later results would mean nothing.
TEST(UpdateFlow, NewVersionFolderHoldsTheReleaseAndTheUsersFiles)
{
    QTemporaryDir tmp;
    testsupport::UpdateServer server;
    ASSERT_TRUE(server.Started());
    const QString root = tmp.path() + "/Mirabo";
    const QString client = root + "/1.0";

    // The installed version with the user's settings and data.
    const std::map<QString, QByteArray> installed = {
        {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
        {"productNew.ini", "[files]\r\nversion=1.0\r\ncount=2\r\n[file.1]\r\nname=mirabo_core.zip\r\nversion=1\r\n"
                           "[file.2]\r\nname=mirabo_plugins.zip\r\nversion=1\r\n"},
        {"TLClient.exe", "client 1.0"},
        {"config/default.ini", "[view]\r\ntheme=old\r\n"},
        {"mirabo_plugins/quote.dll", "quote plugin 1"},
        {"trader.ini", "[account]\r\nlast=8801\r\n"},
        {"talvodb.dat", QByteArray(5000, '\x42')},
        {"style/blue.qss", "QWidget { color: blue; }"},
        {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater"},
        {"RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n"},
    };
    for (const auto& file : installed)
        WriteFile(client + "/" + file.first, file.second);

    // The release: the core package changed, the plugins package did not.
    const QString release = server.Tree() + "/release/2.0";
    // 0100755 is the Unix mode of a regular executable file; the permission check at the end
    // depends on it.
    ASSERT_TRUE(testsupport::MakeZip(release + "/mirabo_core.zip",
                                     {{"TLClient.exe", "client 2.0", 0100755}, {"config/default.ini", "[view]\r\ntheme=new\r\n"}}));
    ASSERT_TRUE(testsupport::MakeZip(release + "/mirabo_plugins.zip", {{"mirabo_plugins/quote.dll", "quote plugin 1"}}));
    // Core goes from version 1 to 2, while plugins stays at 1 as in the installed productNew.ini.
    // The text is kept because the new version's productNew.ini must equal it byte for byte.
    const QByteArray manifest = "[files]\r\nversion=2.0\r\ncount=2\r\n" +
                                Section(1, "mirabo_core.zip", "2", release + "/mirabo_core.zip") +
                                Section(2, "mirabo_plugins.zip", "1", release + "/mirabo_plugins.zip") +
                                "[updateinfo]\r\nnew quotes window\r\n";
    // The id and the number are the ones InitUpdate gets below; with others the engine would ask
    // for a different manifest.
    server.SetManifest("42", 0, manifest);

    LogCapture log;
    CTalvoUpdateImp engine;
    engine.SetUpdateMode(true);
    engine.SetAppDir(client + "/RUZuroRuzazaDir");
    engine.SetClientDir(client);
    ASSERT_EQ(engine.InitUpdate("42", server.Address(), 0, log.Log()), 0);
    engine.m_updateInfoShown = true; // the check of the update run itself

    // A result of 1 means that an update was found.
    ASSERT_EQ(engine.CheckUpdate(), 1);
    ASSERT_EQ(engine.m_strNewVersionDir, root + "/2.0");
    // Only core differs in version. The unchanged package is found under its name without the .zip
    // ending.
    ASSERT_EQ(engine.m_changedFiles.size(), 1u);
    ASSERT_EQ(engine.m_unchangedFiles.count("mirabo_plugins"), 1u);
    ASSERT_EQ(engine.DownloadFiles(), 0);
    ASSERT_EQ(engine.UnZipFile(), 0);
    // The user's files are carried over before the packages are placed. config/default.ini exists
    // in both the old version and the core package, and the release's new theme has to win.
    engine.copySpecialDir();
    engine.CopyINIFiles();
    engine.CopyEssentialFiles();
    ASSERT_EQ(engine.InstallStagedFiles(), 0);
    engine.CopyFile(engine.m_strRunDir + "/productNew.ini", engine.m_strNewVersionDir + "/productNew.ini");
    engine.copyAllNoNeedUpdateDicFiles();

    const std::map<QString, QByteArray> expected = {
        {"IsNewDirConstructure.ini", installed.at("IsNewDirConstructure.ini")},
        {"productNew.ini", manifest},
        {"TLClient.exe", "client 2.0"},
        {"config/default.ini", "[view]\r\ntheme=new\r\n"},
        {"mirabo_plugins/quote.dll", "quote plugin 1"},
        {"trader.ini", installed.at("trader.ini")},
        {"talvodb.dat", installed.at("talvodb.dat")},
        {"style/blue.qss", installed.at("style/blue.qss")},
        {"RUZuroRuzazaDir/selfupdate.ini", installed.at("RUZuroRuzazaDir/selfupdate.ini")},
    };
    QStringList expectedNames;
    for (const auto& file : expected)
        expectedNames << file.first;
    expectedNames.sort();
    // Comparing the full list of names catches a file too many as well as a missing one.
    EXPECT_EQ(ListFilesBelow(root + "/2.0"), expectedNames);
    for (const auto& file : expected)
        EXPECT_EQ(ReadFile(root + "/2.0/" + file.first), file.second) << file.first.toStdString();
    // The execute permission has to survive both the unpacking and the placing.
    EXPECT_TRUE(QFileInfo(root + "/2.0/TLClient.exe").isExecutable());
    // The running version is untouched.
    for (const auto& file : installed)
        EXPECT_EQ(ReadFile(client + "/" + file.first), file.second) << file.first.toStdString();
}
