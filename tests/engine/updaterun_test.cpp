/*
 * Runs UpdateRun as a whole against a local update server, from the check to the cleaned-up
 * installation. SetUp lays out an installed client, publishes version 2.0 and initialises the
 * engine; the tests then put an obstacle in the way or change a setting, and compare the result,
 * signals, log and files. The switch of start.ini divides the run: the failures tested before it
 * end with -1, one failure signal and the old client in place, while those after it still end with
 * one success.
 */
#include "engine/runfixture.h"

#include "platform/privateprofile.h"

#include <QDir>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Adds an installed client and a published release to RunFixture, whose server, engine, log and
// signal spies the tests use directly.
class UpdateRunTest : public RunFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a server that did not start.
        ASSERT_TRUE(m_server.Started());
        const std::map<QString, QByteArray> installed = {
            {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
            {"productNew.ini", "[files]\r\nversion=1.0\r\ncount=1\r\n[file.1]\r\nname=mirabo_core.zip\r\nversion=1.0\r\n"},
            {"TLClient.exe", "client 1.0"},
            {"trader.ini", "[account]\r\nlast=8801\r\n"},
            {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater"},
            {"RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n"},
        };
        for (const auto& file : installed)
            WriteFile(Client() + "/" + file.first, file.second);
        m_server.SetManifest("42", 1, "[files]\r\nversion=1.0.0.1\r\n");
        // The returned manifest text is kept to compare it with the productNew.ini of the new
        // version.
        m_manifest = PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755},
                                                                    {"Start.exe", "launcher 2.0", 0100755}}}});
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(Client() + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(Client());
        // The start menu folder and the uninstall entry carry this name; the cases of LateStepTest
        // rely on it.
        m_engine.SetProductName("Mirabo");
        ASSERT_EQ(m_engine.InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
        m_engine.m_updateInfoShown = true; // the dialog's check has shown the notes already
    }
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    // The client lies one level below the root, so that the new version's folder 2.0 can stand
    // beside it.
    QString Client() const { return Root() + "/TLClient_NewDirConstructure"; }

    QByteArray m_manifest;
};

} // namespace

TEST_F(UpdateRunTest, CompleteUpdateInstallsTheNewVersionBesideTheOldOne)
{
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    // Values in the order they were sent, not sorted. The drop from 60 to 50 is expected: 60 comes
    // from UnZipFile, and 50 follows once unpacking is over.
    EXPECT_EQ(Progress(), QList<int>({15, 20, 40, 60, 50, 70, 80, 90, 100}));
    ASSERT_EQ(m_success.count(), 1);
    // The path handed out is the TLClient.exe in the root, not the one inside 2.0.
    EXPECT_EQ(m_success.at(0).at(0).toString(), Root() + "/TLClient.exe");
    EXPECT_EQ(m_fail.count(), 0);

    const QString newVersion = Root() + "/2.0";
    EXPECT_EQ(ReadFile(newVersion + "/TLClient.exe"), "client 2.0");
    EXPECT_EQ(ReadFile(newVersion + "/trader.ini"), "[account]\r\nlast=8801\r\n");
    EXPECT_EQ(ReadFile(newVersion + "/productNew.ini"), m_manifest);
    EXPECT_EQ(ReadFile(newVersion + "/RUZuroRuzazaDir/selfupdate.ini"), "[files]\r\nversion=1.0.0.1\r\n");
    EXPECT_FALSE(QFile::exists(m_engine.m_strRunDir)) << "the run folder is cleaned up";
    EXPECT_FALSE(QFile::exists(Client())) << "the conversion's folder goes once a version replaces it";
    // The flag ends up false after a complete run, just as it does after a failed download.
    EXPECT_FALSE(m_engine.m_checkDone);

    CIniReader records;
    records.Load(Root() + "/VersionRecord.ini");
    EXPECT_EQ(records.AllValues(), QStringList({"2.0"}));
    // start.ini selects the version to start, so it has to name the new folder by the end of the
    // run.
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
    CIniReader updateNew;
    updateNew.Load(newVersion + "/updateNew.ini");
    // The id is the first argument of InitUpdate in SetUp.
    EXPECT_EQ(updateNew.Value("url", "id"), "42") << "the new version names its broker";
}

TEST_F(UpdateRunTest, AskingBeforeInstallStopsAfterUnpackingAndInstallsLater)
{
    m_engine.SetAskBeforeInstall(true);
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    // The first half of the sequence of a complete run; 70 to 100 belong to the installation and
    // must not appear yet.
    EXPECT_EQ(Progress(), QList<int>({15, 20, 40, 60, 50}));
    EXPECT_EQ(m_ask.count(), 1);
    // The check has made the version folder, but no package file is in it; the unpacked files wait
    // in unzipTmp.
    EXPECT_EQ(ListFilesBelow(Root() + "/2.0"), QStringList({"IsNewDirConstructure.ini"}));
    EXPECT_TRUE(QFileInfo(m_engine.m_strRunDir + "/unzipTmp").isDir());

    // Cleared so that the counts below cover the second run only. m_success is not cleared, so its
    // count of 1 at the end covers both runs.
    m_installStart.clear();
    m_progress.clear();
    m_engine.SetInstallNow(true);
    // This has to be the same engine: it still knows the run folder with the unpacked files and
    // goes on at 70, with no second check or download.
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    EXPECT_EQ(m_installStart.count(), 1);
    EXPECT_EQ(Progress(), QList<int>({70, 80, 90, 100}));
    EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "client 2.0");
    EXPECT_EQ(m_success.count(), 1);
}

TEST_F(UpdateRunTest, MissingPackageFailsWithTheDownloadText)
{
    // Replaces the manifest from SetUp with one that names a package the server does not hold. The
    // check therefore succeeds and the download is the step that fails.
    m_server.SetManifest("42", 0, "[files]\r\nversion=2.0\r\ncount=1\r\n[file.1]\r\nname=gone.zip\r\n"
                                  "url=/release/2.0/gone.zip\r\nsize=10\r\ninstallpath=.\r\nversion=2.0\r\n");
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    ASSERT_EQ(m_fail.count(), 1);
    EXPECT_EQ(m_fail.at(0).at(0).toString(), QString("因未成功下载文件,"));
    EXPECT_TRUE(m_log.Has(1, "<error>Download files fail.[-1]"));
    EXPECT_FALSE(m_engine.m_checkDone);
    EXPECT_EQ(m_success.count(), 0);
    EXPECT_TRUE(QFile::exists(Client() + "/TLClient.exe")) << "the running version stays";
}

// A step after the switch of start.ini that fails: the new version runs all the same, so the
// run ends with its success and no failure, and says in the log what it left for the next run.
struct LateStepCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* label;
    // Makes the step fail in the installation root, with the user's folders given.
    void (*block)(const QString& root, const UserFolders& user);
    const char* logLine; // at level 1; empty when the step fails without one of its own
};

// The test framework finds this overload through the type's namespace and prints the label;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const LateStepCase& lateCase, std::ostream* out)
{
    *out << lateCase.label;
}

// Runs the SetUp of UpdateRunTest for each case, so every obstacle meets a fresh installation.
class LateStepTest : public UpdateRunTest, public ::testing::WithParamInterface<LateStepCase>
{
};

TEST_P(LateStepTest, AFailingStepAfterTheSwitchStillEndsWithOneSuccess)
{
    // The obstacle is in place before the run starts, and the run must still get past the switch.
    // The cases are plain function pointers, so their lambdas cannot capture and get the folders
    // as arguments.
    GetParam().block(Root(), m_userFolders);
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    EXPECT_EQ(m_success.count(), 1);
    EXPECT_EQ(m_fail.count(), 0);
    // value() gives 0 for an index out of range, so an empty list fails the comparison instead of
    // crashing.
    EXPECT_EQ(Progress().value(Progress().size() - 1), 100);
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
    if (*GetParam().logLine != '\0') {
        // Searches for a level 1 line that begins with the expected text; rfind with position 0
        // matches only at the start. Whatever follows in the line, such as details of the system,
        // is not compared.
        bool logged = false;
        for (const LogLine& line : m_log.Lines())
            logged = logged || (line.nLevel == 1 && line.text.rfind(GetParam().logLine, 0) == 0);
        EXPECT_TRUE(logged) << m_log.Dump();
    }
}

// The last argument names each case by its label, as in
// LateSteps/LateStepTest.AFailingStepAfterTheSwitchStillEndsWithOneSuccess/desktop_is_a_file.
INSTANTIATE_TEST_SUITE_P(
    LateSteps, LateStepTest,
    ::testing::Values(
        // A record of the old layout's files that exists but cannot be opened (a folder of that
        // name): the old files, the run folder and the conversion folder stay.
        LateStepCase{"old_path_record_locked",
                     [](const QString& root, const UserFolders&) { QDir().mkpath(root + "/RecordOldFilePath.ini"); },
                     "<error>RecordOldFilePath.ini cannot be opened: the old layout's files, the run folder and the "
                     "conversion folder stay for the next run."},
        LateStepCase{"desktop_is_a_file",
                     [](const QString&, const UserFolders& user) {
                         // The desktop folder exists at this point and has to go first, since a
                         // file cannot be written over a folder.
                         QDir(user.Desktop()).removeRecursively();
                         testsupport::WriteFile(user.Desktop(), "a file where the desktop belongs");
                     },
                     ""},
        LateStepCase{"start_menu_folder_is_a_file",
                     [](const QString&, const UserFolders& user) {
                         // The last part is the product name set in SetUp; under another name the
                         // file would block nothing.
                         testsupport::WriteFile(user.StartMenu() + "/Mirabo", "a file where the folder belongs");
                     },
                     ""},
        LateStepCase{"uninstall_entry_folder_is_a_file",
                     [](const QString&, const UserFolders& user) {
                         testsupport::WriteFile(user.Config() + "/RUZuroRuzaza/Uninstall", "a file where the folder belongs");
                     },
                     "<error>addToUninstallRegistry Name[Mirabo]"}),
    [](const ::testing::TestParamInfo<LateStepCase>& param) { return std::string(param.param.label); });

TEST_F(UpdateRunTest, ALockedOldPathRecordLeavesTheCleanUpForTheNextRun)
{
    // The same obstacle as in the first case above, but here the files left behind are checked: a
    // complete run removes both folders.
    QDir().mkpath(Root() + "/RecordOldFilePath.ini");
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    EXPECT_EQ(m_success.count(), 1);
    EXPECT_TRUE(QFile::exists(m_engine.m_strRunDir));
    EXPECT_TRUE(QFile::exists(Client() + "/TLClient.exe")) << "the conversion's folder stays too";
}

TEST_F(UpdateRunTest, AVersionFolderThatCannotBeMadeEndsTheRun)
{
    // The file takes the name the version folder needs. That folder is made during the check, so
    // the run ends there and the log names CheckUpdate, not a later step.
    WriteFile(Root() + "/2.0", "a file where the version folder belongs");
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    EXPECT_EQ(m_fail.count(), 1);
    EXPECT_TRUE(m_log.Has(1, "CheckUpdate fail[-1]"));
    EXPECT_TRUE(QFile::exists(Client() + "/TLClient.exe")) << "the running version stays";
}

// A read-only file of the user's (carried over) and a read-only file of a package (its entry
// without write permission) end up in the new version with their bytes and their protection;
// the run folder that held the unpacked copy goes.
TEST_F(UpdateRunTest, ReadOnlyUserFilesAndPackageFilesAreCarriedAndPlaced)
{
    // No write permission for anyone, the owner included, so copying has to carry the protection
    // along with the bytes.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Client() + "/trader.ini", readOnly));
    // Publishes 2.0 again with another package content. m_manifest still holds the text from
    // SetUp, so it must not be compared in this test.
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755},
                                                   {"license.txt", "read only", 0100444}}}});
    EXPECT_EQ(m_engine.UpdateRun(), 0);
    ASSERT_EQ(m_success.count(), 1);
    const QString newVersion = Root() + "/2.0";
    EXPECT_EQ(ReadFile(newVersion + "/trader.ini"), "[account]\r\nlast=8801\r\n");
    EXPECT_EQ(ReadFile(newVersion + "/license.txt"), "read only");
    EXPECT_FALSE(QFileInfo(newVersion + "/trader.ini").permission(QFile::WriteOwner));
    // The protection comes from the entry's mode 0100444, a regular file that everyone may only
    // read.
    EXPECT_FALSE(QFileInfo(newVersion + "/license.txt").permission(QFile::WriteOwner));
    EXPECT_FALSE(QFile::exists(m_engine.m_strRunDir));
    CIniReader start;
    start.Load(Root() + "/start.ini", platform::ProfileEncoding::System);
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
}

// The check at start failed, so the notes were never shown; the retry click's run shows them,
// prepares the version folder and fetches the package once.
TEST_F(UpdateRunTest, RetryAfterAFailedCheckAtStartPreparesTheFolderAndDownloadsOnce)
{
    // Undoes the setting from SetUp, so this run has to show the notes itself.
    m_engine.m_updateInfoShown = false;
    QSignalSpy notes(&m_engine, &CTalvoUpdateImp::SIGNAL_Display_UpdateDiles);

    EXPECT_EQ(m_engine.UpdateRun(), 0) << m_log.Dump();
    EXPECT_EQ(notes.count(), 1);
    // The signal carries a pointer to a list on the heap that its receiver has to delete; here the
    // test is the receiver.
    delete notes.at(0).at(0).value<std::vector<QString>*>();
    ASSERT_EQ(m_success.count(), 1) << m_log.Dump();
    EXPECT_EQ(m_fail.count(), 0);
    EXPECT_EQ(m_engine.m_strNewVersionDir, Root() + "/2.0");
    EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "client 2.0");
    // Showing the notes within the run must not lead to a second download, so the server's own
    // list of requests is counted.
    EXPECT_EQ(m_server.RequestedPaths().filter("mirabo_core.zip").size(), 1) << m_server.RequestedPaths().join(" ").toStdString();
}
