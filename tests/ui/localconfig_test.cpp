/*
 * Checks the functions that turn ini files, command-line arguments, folder layouts and desktop
 * links into the settings the dialog starts with. They are free functions working on paths and
 * strings, so each test writes a few files into a temporary folder, or fills a table of cases, and
 * compares the results. Reading the update configuration can also change updateNew.ini, so two
 * tests compare that file's bytes afterwards.
 */
#include "ui/localconfig.h"

#include "common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(LocalConfig, BrokerIdFallsBackToUpdateIniAndIsWrittenBack)
{
    QTemporaryDir tmp;
    // The comment line, the backslashes and the comma would not survive a rewrite through
    // QSettings, so they show whether the id is inserted into the text as it stands.
    WriteFile(tmp.path() + "/updateNew.ini",
              "; written by the vendor\n[url]\naddr=http://10.1.2.3:81\n[process]\nname=C:\\Mirabo\\TLClient.exe\n"
              "args=a, b\n");
    WriteFile(tmp.path() + "/update.ini", "[url]\naddr=http://ignored\nid=123\n");
    const CServerConfig config = ReadUpdateModeConfig(tmp.path());
    EXPECT_EQ(config.strServerAddr, "http://10.1.2.3:81");
    EXPECT_EQ(config.strBrokerId, "123");
    // The second read finds the id already written back. The file comparison below shows that it
    // was not added twice, and the trailing slash on the folder makes no difference.
    const CServerConfig again = ReadUpdateModeConfig(tmp.path() + "/");
    EXPECT_EQ(again.strBrokerId, "123");
    // The new line goes to the end of the [url] section, before [process], and not to the end of
    // the file.
    EXPECT_EQ(ReadFile(tmp.path() + "/updateNew.ini"),
              "; written by the vendor\n[url]\naddr=http://10.1.2.3:81\nid=123\n[process]\n"
              "name=C:\\Mirabo\\TLClient.exe\nargs=a, b\n")
        << "only the id is added; the other lines stay as they were";
}

TEST(LocalConfig, WithoutAnyIdNothingIsWritten)
{
    QTemporaryDir tmp;
    const QByteArray original = "[url]\naddr=http://10.1.2.3\n";
    WriteFile(tmp.path() + "/updateNew.ini", original);
    // The second file has an address but no id, so there is nothing to take over and updateNew.ini
    // must keep its exact bytes.
    WriteFile(tmp.path() + "/update.ini", "[url]\naddr=http://x\n");
    const CServerConfig config = ReadUpdateModeConfig(tmp.path());
    EXPECT_TRUE(config.strBrokerId.isEmpty());
    EXPECT_EQ(ReadFile(tmp.path() + "/updateNew.ini"), original);
}

TEST(LocalConfig, OwnIdWinsAndMissingFilesReadEmpty)
{
    QTemporaryDir tmp;
    WriteFile(tmp.path() + "/updateNew.ini", "[url]\naddr=http://h\nid=9\n");
    WriteFile(tmp.path() + "/update.ini", "[url]\nid=123\n");
    EXPECT_EQ(ReadUpdateModeConfig(tmp.path()).strBrokerId, "9");
    // A folder that does not exist is no error; both fields come back empty.
    const CServerConfig none = ReadUpdateModeConfig(tmp.path() + "/nowhere");
    EXPECT_TRUE(none.strServerAddr.isEmpty());
    EXPECT_TRUE(none.strBrokerId.isEmpty());
}

TEST(LocalConfig, InstallModeReadsLoadIni)
{
    QTemporaryDir tmp;
    WriteFile(tmp.path() + "/Load.ini", "[url]\naddr=http://update.example:8080\nid=77\n");
    const CServerConfig config = ReadInstallModeConfig(tmp.path());
    EXPECT_EQ(config.strServerAddr, "http://update.example:8080");
    EXPECT_EQ(config.strBrokerId, "77");
}

TEST(LocalConfig, OnlyTheLastTwoOfAtLeastThreeArgumentsCount)
{
    struct Case
    {
        QStringList arguments;
        int startMode;
        int forceFlag;
    };
    // The program name counts as an argument. With "5 7 1" after it, the last two give mode 7 and
    // flag 1 and the 5 is ignored; with only "1" after it there are two arguments and both values
    // stay 0. Words that are not numbers read as 0.
    const Case cases[] = {
        {{"RUZuroRuzaza.exe"}, 0, 0},
        {{"RUZuroRuzaza.exe", "1"}, 0, 0},
        {{"RUZuroRuzaza.exe", "1", "0"}, 1, 0},
        {{"RUZuroRuzaza.exe", "0", "1"}, 0, 1},
        {{"RUZuroRuzaza.exe", "1", "1"}, 1, 1},
        {{"RUZuroRuzaza.exe", "5", "7", "1"}, 7, 1},
        {{"RUZuroRuzaza.exe", "ask", "force"}, 0, 0},
    };
    for (const Case& c : cases) {
        const CStartArguments parsed = ParseStartArguments(c.arguments);
        EXPECT_EQ(parsed.nStartMode, c.startMode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.nForceFlag, c.forceFlag) << c.arguments.join(' ').toStdString();
    }
}

TEST(LocalConfig, LogRootIsTheInstallationRootInBothLayouts)
{
    QTemporaryDir tmp;
    const QString oldClient = tmp.path() + "/Old";
    // Without the marker file the client folder is the root; with it, the root is one level up.
    EXPECT_EQ(LogRootFolder(oldClient + "/RUZuroRuzazaDir", oldClient), oldClient);
    const QString newClient = tmp.path() + "/New/TLClient_NewDirConstructure";
    WriteFile(newClient + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
    EXPECT_EQ(LogRootFolder(newClient + "/RUZuroRuzazaDir", newClient), tmp.path() + "/New");
    // A path without a slash has no parent to go to and is returned unchanged.
    EXPECT_EQ(LogRootFolder("noslash", "noslash"), "noslash");
}

TEST(LocalConfig, ServerAddressNormalisation)
{
    // Success is reported by whether ip holds something, so an unknown host fails only if the
    // caller passes ip in empty.
    const HostResolver resolver = [](const QByteArray& host, QByteArray* ip) {
        if (host == "update.mirabo.test")
            *ip = "10.20.30.40";
        return !ip->isEmpty();
    };
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"http://update.mirabo.test:81", "http://10.20.30.40:81"},
        {"http://update.mirabo.test", "http://10.20.30.40"},
        {"https://update.mirabo.test:443", "http://10.20.30.40:443"},
        {"update.mirabo.test:81/app", "http://10.20.30.40:81/app"},
        {"http://update.mirabo.test/app", "http://update.mirabo.test/app"},
        {"http://unknown.invalid", "http://unknown.invalid"},
        {"ftp://unknown.invalid:21", "http://unknown.invalid:21"},
        {"10.0.0.5:8080", "10.0.0.5:8080"},
        {"http://10.0.0.5", "http://10.0.0.5"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeServerAddress(c.in, resolver), c.out) << c.in;
}

TEST(LocalConfig, ShortcutNameComesFromALinkIntoTheInstallationRoot)
{
    QTemporaryDir tmp;
    const QString desktop = tmp.path() + "/Desktop";
    const QString root = tmp.path() + "/Mirabo";
    WriteFile(root + "/TLClient.exe", "launcher");
    // The same file name in another folder: the link's target folder has to decide, not the name
    // of the program.
    WriteFile(tmp.path() + "/Other/TLClient.exe", "another product");
    WriteFile(desktop + "/notes.txt", "not a link");
    QDir().mkpath(desktop);
    EXPECT_TRUE(FindShortcutNameInto(desktop, root).isEmpty());

    ASSERT_TRUE(QFile::link(tmp.path() + "/Other/TLClient.exe", desktop + "/Other.lnk"));
    // This link leads into the root, but its name does not end in ".lnk", so it must not count.
    ASSERT_TRUE(QFile::link(root + "/TLClient.exe", desktop + "/Mirabo.lnk.txt"));
    EXPECT_TRUE(FindShortcutNameInto(desktop, root).isEmpty());

    // The two links above are still there and must be passed over. The name comes back without its
    // suffix, with the space and the Chinese characters intact.
    ASSERT_TRUE(QFile::link(root + "/TLClient.exe", desktop + "/米拉博 终端.lnk"));
    EXPECT_EQ(FindShortcutNameInto(desktop, root), "米拉博 终端");
}
