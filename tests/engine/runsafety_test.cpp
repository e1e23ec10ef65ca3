// Whole update runs against the nginx update server that must keep the user's data, the version
// records and a startable tree: carried folders merged with delivered ones, leftovers of earlier
// runs that stand in nobody's way, a client program checked before start.ini names the version.
#include "engine/runfixture.h"

#include "platform/privateprofile.h"
#include "platform/processend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::ZipEntry;

namespace {

int g_endCode = -1;
void RecordEnd(int code)
{
    g_endCode = code;
}

class RunSafetyTest : public RunFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        g_endCode = -1;
        m_previousEnd = platform::SetEndProcessFunction(&RecordEnd);
        const std::map<QString, QByteArray> installed = {
            {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
            {"productNew.ini", "[files]\r\nversion=1.0\r\ncount=1\r\n[file.1]\r\nname=mirabo_core.zip\r\nversion=1.0\r\n"},
            {"TLClient.exe", "client 1.0"},
            {"style/blue.qss", "the user's style"},
            {"style/common.qss", "the user's copy of a delivered file"},
            {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater"},
            {"RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n"},
        };
        for (const auto& file : installed)
            WriteFile(Client() + "/" + file.first, file.second);
        WriteFile(Root() + "/start.ini", "[path]\r\nver=1.0\r\nname=TLClient.exe\r\n");
        WriteFile(Root() + "/TLClient.exe", "launcher 1.0");
        m_server.SetManifest("42", 1, "[files]\r\nversion=1.0.0.1\r\n");
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

    void StartEngine()
    {
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(Client() + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(Client());
        m_engine.SetProductName("Mirabo");
        ASSERT_EQ(m_engine.InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
        m_engine.m_updateInfoShown = true;
    }
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString Client() const { return Root() + "/1.0"; }
    QString Launched() const
    {
        CIniReader start;
        start.Load(Root() + "/start.ini");
        return start.Value("path", "ver");
    }

    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

// The user's "style" folder is carried over and the release delivers a "style" folder too:
// the delivered files replace their namesakes, the user's other files stay.
TEST_F(RunSafetyTest, ACarriedFolderAndADeliveredFolderOfOneNameAreMerged)
{
    StartEngine();
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755},
                                                   {"style/common.qss", "delivered common style"},
                                                   {"style/dark.qss", "delivered dark style"}}}});
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    ASSERT_EQ(m_success.count(), 1) << m_log.Dump();
    EXPECT_EQ(ListFilesBelow(Root() + "/2.0/style"), QStringList({"blue.qss", "common.qss", "dark.qss"}));
    EXPECT_EQ(ReadFile(Root() + "/2.0/style/blue.qss"), "the user's style");
    EXPECT_EQ(ReadFile(Root() + "/2.0/style/common.qss"), "delivered common style");
    EXPECT_EQ(ReadFile(Root() + "/2.0/style/dark.qss"), "delivered dark style");
    EXPECT_EQ(ReadFile(Client() + "/style/blue.qss"), "the user's style") << "the running version is untouched";
}

// Records written within one second (the running version's at the start of the run, the new
// version's at its end, and those of earlier runs) each keep a section of their own, named by a
// time stamp as before.
TEST_F(RunSafetyTest, EveryVersionFolderKeepsItsRecordWhenRecordsShareASecond)
{
    // Earlier records under the names of this second and the next ten.
    QByteArray earlier;
    QStringList expected;
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second <= 10; ++second) {
        const QString name = QString("0.%1").arg(second);
        earlier += "[" + CTalvoUpdateImp::RunFolderName(now.addSecs(second)).toLatin1() + "]\r\nVersion=" +
                   name.toLatin1() + "\r\n";
        expected << name;
    }
    WriteFile(Root() + "/VersionRecord.ini", earlier);
    StartEngine();
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}}}});
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    ASSERT_EQ(m_success.count(), 1) << m_log.Dump();

    expected << "1.0" << "2.0";
    CIniReader records;
    records.Load(Root() + "/VersionRecord.ini");
    QStringList recorded = records.AllValues();
    recorded.sort();
    expected.sort();
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(records.SectionNames().size(), expected.size());
    for (const QString& section : records.SectionNames())
        EXPECT_TRUE(QDateTime::fromString(section.left(8), "yyyyMMdd").isValid()) << section.toStdString();
}

// A crash of an earlier updater during its swap left set-aside copies (the old rule renamed a
// file to "<name>_bak" before copying over it, and a failed copy kept it): the next self-update
// is not blocked by them and leaves none behind.
TEST_F(RunSafetyTest, LeftoversOfAnInterruptedSwapDoNotBlockTheNextSelfUpdate)
{
    const QString updater = Client() + "/RUZuroRuzazaDir";
    WriteFile(updater + "/selfupdate.ini_bak", "[files]\r\nversion=0.9\r\n");
    WriteFile(updater + "/RUZuroRuzaza.exe_bak", "an updater set aside by a crashed swap");
    WriteFile(updater + "/RUZuroRuzaza.exe_tmp", "half of a new updater");
    const QString package = m_server.Tree() + "/updater/2.0/updater.zip";
    const QByteArray newUpdater = "#!/bin/sh\nexit 0\n";
    ASSERT_TRUE(testsupport::MakeZip(package, {{"RUZuroRuzaza.exe", newUpdater, 0100755}}));
    const QByteArray bytes = ReadFile(package);
    const QByteArray manifest = "[files]\r\nversion=2.0\r\ncount=1\r\n[file.1]\r\nname=RUZuroRuzaza.exe\r\n"
                                "url=/updater/2.0/updater.zip\r\nMD5=" +
                                QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() +
                                "\r\nsize=" + QByteArray::number(bytes.size()) +
                                "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=2.0\r\n";
    m_server.SetManifest("42", 1, manifest);
    StartEngine();

    m_engine.UpdateRun();
    EXPECT_EQ(g_endCode, 0) << "the new updater was started and the process ended\n" << m_log.Dump();
    EXPECT_EQ(m_fail.count(), 0);
    EXPECT_EQ(ReadFile(updater + "/RUZuroRuzaza.exe"), newUpdater);
    EXPECT_EQ(ReadFile(updater + "/RUZuroRuzaza_Old.exe"), "updater");
    EXPECT_EQ(ReadFile(updater + "/selfupdate.ini"), manifest);
    QStringList leftovers;
    for (const QString& file : ListFilesBelow(updater))
        if (file.endsWith("_bak") || file.endsWith("_tmp"))
            leftovers << file;
    EXPECT_EQ(leftovers, QStringList());
}

// Where staged items go and whether the version may be switched to: every item must find its
// place below the new version folder, and the folder must hold the client program before
// start.ini names it; otherwise the run fails and the running version stays the launched one.
TEST_F(RunSafetyTest, ARunSwitchesOnlyToAVersionWithEveryItemPlacedAndItsClient)
{
    struct Case
    {
        const char* what;
        std::map<QString, std::vector<ZipEntry>> packages;
        std::map<QString, QByteArray> installPaths; // package -> installpath other than "."
        bool bSucceeds;
        QStringList expectedFiles; // below the new version folder, when it succeeds
    };
    // A package's items are the ones whose path below the staging folder names the package (its
    // folder). Download addresses are lower-cased, so the packages carry lower-case names: "tmp"
    // is a part of the installation root's path (the temporary folder), the year a part of the
    // run folder's.
    const QString year = QDate::currentDate().toString("yyyy");
    const std::vector<Case> cases = {
        {"a package named after a part of the installation path captures nothing",
         {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}}}, {"tmp.zip", {{"tmp/notes.txt", "n"}}}},
         {{"tmp.zip", "docs"}},
         true,
         {"TLClient.exe", "docs/tmp/notes.txt"}},
        {"a package named after a part of the run folder captures nothing",
         {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}}}, {year + ".zip", {{year + "/extra.dat", "e"}}}},
         {{year + ".zip", "extras"}},
         true,
         {"TLClient.exe", "extras/" + year + "/extra.dat"}},
        {"a release without the client program", {{"mirabo_core.zip", {{"readme.txt", "r"}}}}, {}, false, {}},
        {"an item that cannot be placed (a file where the user's folder is)",
         {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}, {"style", "a file named like a folder"}}}},
         {},
         false,
         {}},
    };
    m_engine.m_keepNames.clear();
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray manifest = PublishRelease(0, "2.0", c.packages);
        if (!c.installPaths.empty()) {
            // Give the named packages their install path.
            QList<QByteArray> sections = manifest.split('[');
            for (QByteArray& section : sections)
                for (const auto& path : c.installPaths)
                    if (section.contains("name=" + path.first.toUtf8() + "\r\n"))
                        section.replace("installpath=.\r\n", "installpath=" + path.second + "\r\n");
            manifest = sections.join('[');
            m_server.SetManifest("42", 0, manifest);
        }
        m_success.clear();
        m_fail.clear();
        m_engine.m_checkDone = false;
        m_engine.UpdateRun();

        EXPECT_EQ(m_success.count(), c.bSucceeds ? 1 : 0) << m_log.Dump();
        EXPECT_EQ(m_fail.count(), c.bSucceeds ? 0 : 1);
        if (c.bSucceeds) {
            EXPECT_EQ(Launched(), "2.0");
            QStringList files = ListFilesBelow(Root() + "/2.0");
            for (const QString& expected : c.expectedFiles)
                EXPECT_TRUE(files.contains(expected)) << expected.toStdString() << " in " << files.join(' ').toStdString();
            EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "client 2.0");
        } else {
            EXPECT_EQ(Launched(), "1.0") << "start.ini keeps naming the running version";
            EXPECT_EQ(ReadFile(Root() + "/1.0/TLClient.exe"), "client 1.0");
            EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher 1.0");
        }
        // The next case starts from the running version again.
        WriteFile(Root() + "/start.ini", "[path]\r\nver=1.0\r\nname=TLClient.exe\r\n");
        WriteFile(Root() + "/TLClient.exe", "launcher 1.0");
        QDir(Root() + "/2.0").removeRecursively();
    }
}

// What runs stopped half-way left goes before the next run starts its work; what belongs to the
// user or to a recorded or launched version stays.
TEST_F(RunSafetyTest, ARunRemovesWhatStoppedRunsLeftAndNothingElse)
{
    const QString updater = Client() + "/RUZuroRuzazaDir";
    const QString marker = "/IsNewDirConstructure.ini";
    WriteFile(Root() + "/VersionRecord.ini", "[20240101120000]\r\nVersion=0.9_old\r\n");
    struct Item
    {
        QString path;
        bool bStays;
    };
    const Item items[] = {
        {updater + "/20240101120000/unzipTmp/TLClient.exe", false}, // a stale run folder
        {updater + "/selfupdate.ini_tmp", false},                    // a replacement never finished
        {Root() + "/TLClient.exe_tmp", false},
        {Root() + "/start.ini_bak", false},           // its file is there: the set-aside goes
        {Root() + "/new2.5" + marker, false},         // a half-made version folder
        {Root() + "/1.5_old" + marker, false},        // a set-aside version no record names
        {Root() + "/TLClient_NewDirConstructure_old/a.txt", false},
        {Root() + "/0.9_old" + marker, true},         // recorded
        {Root() + "/newsletters/march.txt", true},    // the user's, no version folder
        {Root() + "/notes_old/a.txt", true},          // the user's as well
        {updater + "/mydata/20240101120000.txt", true},
    };
    for (const Item& item : items)
        WriteFile(item.path, "x");
    // A set-aside whose file is gone is the only copy left: it is put back.
    WriteFile(Root() + "/TLClient.exe.manifest_bak", "the launcher's manifest");

    StartEngine();
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}}}});
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    ASSERT_EQ(m_success.count(), 1) << m_log.Dump();
    for (const Item& item : items)
        EXPECT_EQ(QFileInfo::exists(item.path), item.bStays) << item.path.toStdString();
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe.manifest"), "the launcher's manifest");
    EXPECT_FALSE(QFileInfo::exists(Root() + "/TLClient.exe.manifest_bak"));
    EXPECT_EQ(Launched(), "2.0");
    EXPECT_TRUE(QFileInfo(Root() + "/2.0/RUZuroRuzazaDir/RUZuroRuzaza.exe").isFile())
        << "a release without an updater gets the running one";
}

// A version folder that a stopped run left half-made is built again from nothing and never
// switched to as it stands: under the version's own name (set aside first) and beside a
// launched folder of that name ("new2.0"), which stays untouched until start.ini moves on.
TEST_F(RunSafetyTest, AHalfMadeVersionFolderIsBuiltAgainFromNothing)
{
    struct Case
    {
        const char* what;
        QString halfMade;
        bool bTwoLaunched;
    };
    const Case cases[] = {{"under its own name", "2.0", false}, {"beside a launched 2.0", "new2.0", true}};
    StartEngine();
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"2.0", "new2.0", "2.0_old"})
            QDir(Root() + "/" + folder).removeRecursively();
        WriteFile(Root() + "/start.ini", QByteArray("[path]\r\nver=") + (c.bTwoLaunched ? "2.0" : "1.0") +
                                             "\r\nname=TLClient.exe\r\n");
        if (c.bTwoLaunched)
            WriteFile(Root() + "/2.0/TLClient.exe", "the launched 2.0");
        WriteFile(Root() + "/" + c.halfMade + "/TLClient.exe", "half written by a stopped run");
        WriteFile(Root() + "/" + c.halfMade + "/junk.dll", "from a stopped run");
        m_success.clear();
        m_engine.m_checkDone = false;

        EXPECT_EQ(m_engine.UpdateRun(), 0);
        ASSERT_EQ(m_success.count(), 1) << m_log.Dump();
        EXPECT_EQ(Launched(), c.halfMade);
        EXPECT_EQ(ReadFile(Root() + "/" + c.halfMade + "/TLClient.exe"), "client 2.0");
        EXPECT_FALSE(QFileInfo::exists(Root() + "/" + c.halfMade + "/junk.dll"));
        if (c.bTwoLaunched)
            EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "the launched 2.0");
    }
}

// After a rollback from 2.0 to 1.0 the server offers 2.0 again: the update sets the recorded 2.0
// aside with the data the user had in it, records it under its new name, and later runs' clean-up
// keeps it.
TEST_F(RunSafetyTest, ARecordedVersionSetAsideByAnUpdateKeepsItsDataAndRecord)
{
    WriteFile(Root() + "/VersionRecord.ini", "[20240101120000]\r\nVersion=1.0\r\n[20240102120000]\r\nVersion=2.0\r\n");
    WriteFile(Root() + "/2.0/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
    WriteFile(Root() + "/2.0/TLClient.exe", "client 2.0");
    WriteFile(Root() + "/2.0/trader.ini", "the user's settings of 2.0");
    StartEngine();
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0 again", 0100755}}}});
    ASSERT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    EXPECT_EQ(Launched(), "2.0");
    EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "client 2.0 again");
    EXPECT_EQ(ReadFile(Root() + "/2.0_old/trader.ini"), "the user's settings of 2.0");
    CIniReader records;
    records.Load(Root() + "/VersionRecord.ini");
    QStringList recorded = records.AllValues();
    recorded.sort();
    EXPECT_EQ(recorded, QStringList({"1.0", "2.0", "2.0_old"}));
    m_engine.UpdateRun();
    EXPECT_EQ(ReadFile(Root() + "/2.0_old/trader.ini"), "the user's settings of 2.0");
}
