// Hostile manifests through whole update runs against the nginx update server: versions and
// updater names that collide with the run's own files and folders, broken file counts and
// absolute paths. Each is refused with a failure signal, and the running version still starts.
#include "engine/runfixture.h"

#include "platform/privateprofile.h"

#include <QDir>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// One altered server answer and the traces its refusal must and must not leave.
struct HostileCase
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    int type; // the query whose answer is hostile: 0 the update, 1 the updater
    QByteArray manifest;
    const char* logLine; // the start of the refusal's log line
    // Empty when the case has no path of its own to check.
    QString mustNotExist; // relative to the installation root
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

// With the defaults this is the ordinary manifest, so a case changes only the field it is about.
// The version goes into both the [files] section and the entry. The size is a fixed text and not
// the package's real length, which does not matter here because no package may be fetched.
QByteArray Product(const QByteArray& version, const QByteArray& count = "1", const QByteArray& name = "core.zip",
                   const QByteArray& installpath = ".")
{
    return "[files]\r\nversion=" + version + "\r\ncount=" + count + "\r\n[file.1]\r\nname=" + name +
           "\r\nurl=/release/core.zip\r\nsize=10\r\ninstallpath=" + installpath + "\r\ninstallmethod=1\r\nversion=" +
           version + "\r\n";
}

QByteArray Updater(const QByteArray& name)
{
    return "[files]\r\nversion=2.0\r\ncount=1\r\n[file.1]\r\nname=" + name +
           "\r\nurl=/updater/u.zip\r\nsize=10\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=2.0\r\n";
}

// Each constant ends at the opening bracket, because the refused value follows it. A different
// text for each check lets a case show which check refused it, and not only that the run failed.
const char kVersionRefused[] = "<error>CheckUpdate server version [";
const char kCountRefused[] = "<error>ReadFileInfo [";
const char kEntryRefused[] = "<error>GetUpdateFiles manifest entry [";
const char kUpdaterRefused[] = "<error>GetUpdateFiles the updater manifest names [";

// Lays out a complete installation of 1.0 and a server that offers 2.0. A test then replaces one
// of the two answers.
class HostileManifestTest : public RunFixture, public ::testing::WithParamInterface<HostileCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        const std::map<QString, QByteArray> installed = {
            {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
            {"productNew.ini", Product("1.0")},
            {"TLClient.exe", "client 1.0"},
            {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater"},
            {"RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n"},
        };
        for (const auto& file : installed)
            WriteFile(Client() + "/" + file.first, file.second);
        WriteFile(Root() + "/start.ini", "[path]\r\nver=1.0\r\nname=TLClient.exe\r\n");
        // The packages really exist on the server, so a run that accepted a bad manifest could
        // fetch them and would leave a trace in the request list.
        testsupport::MakeZip(m_server.Tree() + "/release/core.zip", {{"TLClient.exe", "client 2.0", 0100755}});
        // The archive holds a file for the plain names the updater cases use, such as other.exe,
        // so a missing entry cannot be the reason that name stays absent.
        testsupport::MakeZip(m_server.Tree() + "/updater/u.zip", {{"RUZuroRuzaza.exe", "updater 2", 0100755},
                                                                  {"RUZuroRuzaza_Old.exe", "updater 2", 0100755},
                                                                  {"other.exe", "updater 2", 0100755}});
        // Both queries start with an ordinary answer: a newer client, and the updater version that
        // is already installed. Whatever is refused afterwards is due to the one answer the test
        // replaces.
        m_server.SetManifest("42", 0, Product("2.0"));
        m_server.SetManifest("42", 1, "[files]\r\nversion=1.0.0.1\r\n");
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(Client() + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(Client());
        m_engine.SetProductName("Mirabo");
        ASSERT_EQ(m_engine.InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
        m_engine.m_updateInfoShown = true;
    }
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString Client() const { return Root() + "/1.0"; }
};

} // namespace

TEST_P(HostileManifestTest, IsRefusedAndTheRunningVersionStillStarts)
{
    // Replaces only the answer to the query the case names. The other keeps the value from SetUp.
    m_server.SetManifest("42", GetParam().type, GetParam().manifest);
    EXPECT_EQ(m_engine.UpdateRun(), -1);
    // At least one signal is asked for, not exactly one, so the test does not fix how many stages
    // report the failure.
    EXPECT_GE(m_fail.count(), 1) << "a failure signal";
    EXPECT_EQ(m_success.count(), 0);
    EXPECT_GE(m_log.CountStartingWith(GetParam().logLine), 1) << m_log.Dump();
    // Only manifest queries may have reached the server. A request for a zip would mean the
    // refusal came after the download had begun.
    for (const QString& request : m_server.RequestedPaths())
        EXPECT_TRUE(request.startsWith("/default.aspx")) << "fetched " << request.toStdString();
    // An empty path would name the installation root itself, which exists, and the check would
    // fail.
    if (!GetParam().mustNotExist.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(Root() + "/" + GetParam().mustNotExist));
    }

    // The launcher still names the running version, which is whole, and so is its updater.
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "1.0");
    EXPECT_EQ(ReadFile(Client() + "/TLClient.exe"), "client 1.0");
    EXPECT_EQ(ReadFile(Client() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe"), "updater");
    // Neither name was there before the run, so finding one would mean that the updater had been
    // set aside or a package unpacked into its folder.
    EXPECT_FALSE(QFileInfo::exists(Client() + "/RUZuroRuzazaDir/RUZuroRuzaza_Old.exe"));
    EXPECT_FALSE(QFileInfo::exists(Client() + "/RUZuroRuzazaDir/other.exe"));
}

// The version cases use names of files and folders the installation works with, and names Windows
// treats specially, such as a device name or a trailing dot. Their last field is the path the
// version would take below the root, and SetUp creates none of these. The count, name and
// installpath cases keep version 2.0 and check that no client appears below it. In the share case
// the C++ escapes leave four backslashes before "server" and two before "share". The updater cases
// have no path of their own, since the test checks the updater folder itself.
INSTANTIATE_TEST_SUITE_P(
    Manifests, HostileManifestTest,
    ::testing::Values(
        HostileCase{"version_bak", 0, Product("bak"), kVersionRefused, "bak"},
        HostileCase{"version_bak_upper_case", 0, Product("BAK"), kVersionRefused, "BAK"},
        HostileCase{"version_updater_folder", 0, Product("RUZuroRuzazaDir"), kVersionRefused, "RUZuroRuzazaDir"},
        HostileCase{"version_previous_updater", 0, Product("RUZuroRuzaza_Old.exe"), kVersionRefused,
                    "RUZuroRuzaza_Old.exe"},
        HostileCase{"version_conversion_copy", 0, Product("TLClient_NewDirConstructure"), kVersionRefused,
                    "TLClient_NewDirConstructure"},
        HostileCase{"version_conversion_backup", 0, Product("TLClient_OldDirConstructure"), kVersionRefused,
                    "TLClient_OldDirConstructure"},
        HostileCase{"version_log_folder", 0, Product("DownUpdateLog"), kVersionRefused, "DownUpdateLog"},
        HostileCase{"version_cleanup_folder", 0, Product("无权限"), kVersionRefused, "无权限"},
        HostileCase{"version_cleanup_trader", 0, Product("trader"), kVersionRefused, "trader"},
        HostileCase{"version_launcher", 0, Product("TLClient.exe"), kVersionRefused, "TLClient.exe"},
        HostileCase{"version_set_aside", 0, Product("1.0_old"), kVersionRefused, "1.0_old"},
        HostileCase{"version_device", 0, Product("con"), kVersionRefused, "con"},
        HostileCase{"version_trailing_dot", 0, Product("2.0."), kVersionRefused, "2.0."},
        HostileCase{"count_negative", 0, Product("2.0", "-1"), kCountRefused, "2.0/TLClient.exe"},
        HostileCase{"count_not_a_number", 0, Product("2.0", "one"), kCountRefused, "2.0/TLClient.exe"},
        HostileCase{"name_absolute", 0, Product("2.0", "1", "/tmp/core.zip"), kEntryRefused, "2.0/TLClient.exe"},
        HostileCase{"installpath_absolute", 0, Product("2.0", "1", "core.zip", "/opt"), kEntryRefused,
                    "2.0/TLClient.exe"},
        HostileCase{"installpath_share", 0, Product("2.0", "1", "core.zip", "\\\\\\\\server\\\\share"), kEntryRefused,
                    "2.0/TLClient.exe"},
        HostileCase{"installpath_parent", 0, Product("2.0", "1", "core.zip", ".."), kEntryRefused, "2.0/TLClient.exe"},
        HostileCase{"installpath_cut_to_dots", 0, Product("2.0", "1", "core.zip", "x./..."), kEntryRefused,
                    "2.0/.../TLClient.exe"},
        HostileCase{"updater_named_as_its_set_aside", 1, Updater("RUZuroRuzaza_Old.exe"), kUpdaterRefused, QString()},
        HostileCase{"updater_under_another_name", 1, Updater("other.exe"), kUpdaterRefused, QString()},
        HostileCase{"updater_manifest_name", 1, Updater("selfupdate.ini"), kUpdaterRefused, QString()},
        HostileCase{"updater_outside_its_folder", 1, Updater("../RUZuroRuzaza.exe"), kEntryRefused, QString()}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.label); });
