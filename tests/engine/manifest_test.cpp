/*
 * Writes server and local manifests into a temporary folder, runs the engine's GetUpdateFiles on
 * them and checks the download list, the maps of changed and unchanged packages, the total size,
 * the log and the signal. Manifest turns Section values into INI text, and the fixture's Server
 * and Local put that text where the engine looks for its two sides. A test has to write its files
 * before the call, because the engine reads them during it. Names and Keys flatten the results
 * into string lists for comparison. A table of bad manifests checks that a refusal gives -1 and
 * leaves no entries behind.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace {

// One package of a manifest. Tests fill it by position, so the order of the fields matters:
// {"a.zip", "2", 1, "/a.zip", ".."} sets the install path last, and whatever is left out keeps a
// default the engine accepts.
struct Section
{
    QString name;
    QString version;
    int size = 0;
    QString url = "/files/pkg.zip";
    QString installpath = ".";
};

// Sections are numbered from 1 in the order given. A null count writes the real number of
// sections; any other text is written as it stands, so a test can claim count=2 above a single
// section or write a count that is no number.
QByteArray Manifest(const QString& version, const std::vector<Section>& sections, const QString& count = QString())
{
    QByteArray text = "[files]\r\nversion=" + version.toUtf8() + "\r\ncount=" +
                      (count.isNull() ? QByteArray::number(static_cast<int>(sections.size())) : count.toUtf8()) +
                      "\r\n";
    int number = 0;
    // The MD5 and installmethod=1 are the same for every section; the first test compares both
    // with what the engine has read.
    for (const Section& s : sections)
        text += "[file." + QByteArray::number(++number) + "]\r\nname=" + s.name.toUtf8() + "\r\nurl=" +
                s.url.toUtf8() + "\r\nMD5=0cc175b9c0f1b6a831c399e269772661\r\nsize=" + QByteArray::number(s.size) +
                "\r\ninstallpath=" + s.installpath.toUtf8() + "\r\ninstallmethod=1\r\nversion=" +
                s.version.toUtf8() + "\r\n";
    return text;
}

// Keeps the order of the list, so a comparison with the result also checks the order of the
// downloads.
QStringList Names(const std::vector<FileEntry*>& entries)
{
    QStringList names;
    for (const FileEntry* entry : entries)
        names << entry->name;
    return names;
}

// A std::map iterates in key order, so the result is sorted and says nothing about the order in
// which the engine added the entries.
QStringList Keys(const std::map<std::string, FileEntry*>& map)
{
    QStringList keys;
    for (const auto& item : map)
        keys << QString::fromStdString(item.first);
    return keys;
}

// Googletest builds a new fixture for each test, so every test has its own folder, log and engine.
class ManifestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_strRunDir = m_tmp.path() + "/run";
        m_engine.m_strClientDir = m_tmp.path() + "/client";
        // The work folder lies below the client folder; the self-update test puts its local
        // manifest here.
        m_engine.m_strWorkDir = m_tmp.path() + "/client/RUZuroRuzazaDir";
    }
    // Server and Local write the same file name; only the folder decides which side of the
    // comparison the text is. A test that doesn't call Local runs without a local manifest.
    void Server(const QByteArray& text) { WriteFile(m_engine.m_strRunDir + "/productNew.ini", text); }
    void Local(const QByteArray& text) { WriteFile(m_engine.m_strClientDir + "/productNew.ini", text); }

    // Members are destroyed in reverse order: the engine goes before the log it was given, and the
    // folder goes last.
    QTemporaryDir m_tmp;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

} // namespace

// a.zip goes from version 1 to 2 and counts as changed, b.zip is 1 on both sides and counts as
// unchanged. Both stay in the download list.
TEST_F(ManifestTest, UpdateModeSplitsChangedAndUnchangedPackages)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2.0", {{"a.zip", "2", 1000}, {"b.zip", "1", 234}}));
    Local(Manifest("1.0", {{"a.zip", "1", 900}, {"b.zip", "1", 234}}));
    QSignalSpy got(&m_engine, &CTalvoUpdateImp::SIGNAL_GETUPDATEFILES);

    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(Names(m_engine.m_updateFiles), QStringList({"a.zip", "b"})) << "the unchanged entry loses .zip";
    EXPECT_EQ(Keys(m_engine.m_changedFiles), QStringList({"a.zip"}));
    EXPECT_EQ(Keys(m_engine.m_unchangedFiles), QStringList({"b"}));
    // 1000 + 234: the unchanged package is part of the total as well.
    EXPECT_EQ(m_engine.m_totalDownloadSize, 1234);
    EXPECT_EQ(got.count(), 1);
    EXPECT_TRUE(m_log.Has(4, "Total download size: 1234"));
    EXPECT_TRUE(m_log.Has(4, "<debug> File:[a.zip] Need update."));
    // The log has the full name b.zip, although the entry itself ends up as b.
    EXPECT_TRUE(m_log.Has(4, "Compare File:[b.zip], local version:[1], server version:[1]"));

    const FileEntry* a = m_engine.m_updateFiles[0];
    EXPECT_EQ(a->url, "/files/pkg.zip");
    EXPECT_EQ(a->md5, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(a->size, 1000);
    EXPECT_EQ(a->installpath, ".");
    EXPECT_EQ(a->installmethod, 1);
    EXPECT_EQ(a->version, "2");
}

// Sections 1, 2, 3 come out as 3, 2, 1. b.zip has the same version on both sides, yet it keeps its
// .zip here and enters no map. c.zip isn't in the local manifest, so it is downloaded without
// counting as changed. The total is 1 + 2 + 3.
TEST_F(ManifestTest, InstallModeReadsSectionsBackwardsAndKeepsNoUnchangedMap)
{
    m_engine.SetUpdateMode(false);
    Server(Manifest("2.0", {{"a.zip", "2", 1}, {"b.zip", "1", 2}, {"c.zip", "1", 3}}));
    Local(Manifest("1.0", {{"a.zip", "1"}, {"b.zip", "1"}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(Names(m_engine.m_updateFiles), QStringList({"c.zip", "b.zip", "a.zip"}));
    EXPECT_EQ(Keys(m_engine.m_changedFiles), QStringList({"a.zip"}));
    EXPECT_TRUE(m_engine.m_unchangedFiles.empty());
    EXPECT_EQ(m_engine.m_totalDownloadSize, 6);
}

// Without a local side there is nothing to compare, so both maps stay empty while the list holds
// everything, 5 + 7 bytes. An empty changed map therefore doesn't mean that there is nothing to
// download.
TEST_F(ManifestTest, MissingLocalManifestDownloadsEverything)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2.0", {{"a.zip", "2", 5}, {"b.zip", "1", 7}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(Names(m_engine.m_updateFiles), QStringList({"a.zip", "b.zip"}));
    EXPECT_TRUE(m_engine.m_changedFiles.empty());
    EXPECT_TRUE(m_engine.m_unchangedFiles.empty());
    EXPECT_EQ(m_engine.m_totalDownloadSize, 12);
    EXPECT_TRUE(m_log.Has(4, "Compare Not find file:[a.zip], update it"));
    EXPECT_TRUE(m_log.Has(4, "Compare Not find file:[b.zip], update it"));
}

// The list takes both entries, 10 + 20 bytes, while the map has room for one per name.
TEST_F(ManifestTest, DuplicateServerNamesAreAllDownloadedAndTheFirstIsMapped)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2.0", {{"a.zip", "2", 10}, {"a.zip", "3", 20}}));
    Local(Manifest("1.0", {{"a.zip", "1"}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    ASSERT_EQ(m_engine.m_updateFiles.size(), 2u);
    EXPECT_EQ(m_engine.m_totalDownloadSize, 30);
    ASSERT_EQ(m_engine.m_changedFiles.size(), 1u);
    // Compares pointers: the map refers to the same object as the list, so freeing entries through
    // both would delete one twice.
    EXPECT_EQ(m_engine.m_changedFiles.begin()->second, m_engine.m_updateFiles[0]);
}

// With the pending flag set, the server side is selfupdate.ini in the run folder and the local
// side is the one in the work folder, not the client folder. The productNew.ini with other.zip is
// there to show that it is left out.
TEST_F(ManifestTest, SelfUpdateComparesTheUpdatersOwnManifests)
{
    m_engine.SetUpdateMode(true);
    m_engine.m_selfUpdatePending = true;
    WriteFile(m_engine.m_strRunDir + "/selfupdate.ini", Manifest("1.0.0.2", {{"RUZuroRuzaza.exe", "2", 50}}));
    WriteFile(m_engine.m_strWorkDir + "/selfupdate.ini", Manifest("1.0.0.1", {{"RUZuroRuzaza.exe", "1", 40}}));
    Server(Manifest("9", {{"other.zip", "1", 1}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(Names(m_engine.m_updateFiles), QStringList({"RUZuroRuzaza.exe"}));
    EXPECT_EQ(Keys(m_engine.m_changedFiles), QStringList({"RUZuroRuzaza.exe"}));
}

// An INI reader such as QSettings would split a value at its commas and take backslashes as
// escapes; the engine has to return the raw text. The lines end in a bare LF here, unlike those
// Manifest writes.
TEST_F(ManifestTest, ValuesWithCommasAndBackslashesStayWhole)
{
    m_engine.SetUpdateMode(true);
    Server("[files]\nversion=2\ncount=1\n[file.1]\nname=a,b.zip\nurl=/dl/a,b.zip\n"
           "installpath=Plugins\\Quote\\x64\nversion=1, beta\nsize=3\n");
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    ASSERT_EQ(m_engine.m_updateFiles.size(), 1u);
    const FileEntry* entry = m_engine.m_updateFiles[0];
    EXPECT_EQ(entry->name, "a,b.zip");
    EXPECT_EQ(entry->url, "/dl/a,b.zip");
    EXPECT_EQ(entry->installpath, "Plugins\\Quote\\x64");
    EXPECT_EQ(entry->version, "1, beta");
}

// The label becomes part of the test's name, so it has to be unique and may hold only letters,
// digits and underscores.
struct InvalidCase
{
    const char* label;
    QByteArray serverManifest;
};

// Takes the parameter interface alone, because ManifestTest already brings in ::testing::Test and
// TestWithParam would add it a second time.
class InvalidManifestTest : public ManifestTest, public ::testing::WithParamInterface<InvalidCase>
{
};

// The local manifest is valid, so the refusal can only come from the server's. It must leave no
// entries, no size and no signal, or a caller could start on half a list.
TEST_P(InvalidManifestTest, GivesNoFileList)
{
    m_engine.SetUpdateMode(true);
    Local(Manifest("1", {{"a.zip", "1"}}));
    Server(GetParam().serverManifest);
    QSignalSpy got(&m_engine, &CTalvoUpdateImp::SIGNAL_GETUPDATEFILES);
    EXPECT_EQ(m_engine.GetUpdateFiles(), -1);
    EXPECT_TRUE(m_engine.m_updateFiles.empty());
    EXPECT_TRUE(m_engine.m_serverEntries.empty());
    EXPECT_TRUE(m_engine.m_changedFiles.empty());
    EXPECT_EQ(m_engine.m_totalDownloadSize, 0);
    EXPECT_EQ(got.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, InvalidManifestTest,
    ::testing::Values(
        InvalidCase{"count_zero", Manifest("2", {{"a.zip", "2", 5}}, "0")},
        InvalidCase{"count_not_a_number", Manifest("2", {{"a.zip", "2", 5}}, "many")},
        InvalidCase{"no_count", "[files]\nversion=2\n[file.1]\nname=a.zip\n"},
        InvalidCase{"missing_file", QByteArray()},
        InvalidCase{"huge_count", Manifest("2", {{"a.zip", "2", 5}}, "2147483647")},
        InvalidCase{"count_above_sections", Manifest("2", {{"a.zip", "2", 5}}, "2")},
        InvalidCase{"name_climbs", Manifest("2", {{"../../evil.zip", "2"}})},
        InvalidCase{"name_backslash_climbs", Manifest("2", {{"..\\evil.zip", "2"}})},
        InvalidCase{"name_cut_climbs", Manifest("2", {{"...zip", "2"}})},
        InvalidCase{"name_stream", Manifest("2", {{"a.zip:hidden", "2"}})},
        InvalidCase{"installpath_climbs", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "../.."}})},
        InvalidCase{"installpath_drive", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "C:\\Windows"}})},
        // With a "." the first character is dropped: "a../" is appended as "../".
        InvalidCase{"installpath_climbs_after_cut", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "a../"}})},
        InvalidCase{"url_file_climbs", Manifest("2", {{"a.zip", "2", 1, "http://h/x/..", "."}})},
        InvalidCase{"url_file_backslash", Manifest("2", {{"a.zip", "2", 1, "/x/..\\..\\evil.zip", "."}})},
        InvalidCase{"count_negative", Manifest("2", {{"a.zip", "2", 5}}, "-3")},
        InvalidCase{"count_minus_one", Manifest("2", {{"a.zip", "2", 5}}, "-1")},
        InvalidCase{"count_with_letters", Manifest("2", {{"a.zip", "2", 5}}, "1x")},
        InvalidCase{"count_fraction", Manifest("2", {{"a.zip", "2", 5}}, "1.0")},
        InvalidCase{"name_absolute", Manifest("2", {{"/etc/a.zip", "2"}})},
        InvalidCase{"name_absolute_backslash", Manifest("2", {{"\\\\server\\share\\a.zip", "2"}})},
        InvalidCase{"installpath_absolute", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "/opt"}})},
        InvalidCase{"installpath_absolute_with_dot", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "/opt/x.y"}})},
        InvalidCase{"installpath_share", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "\\\\server\\share"}})},
        InvalidCase{"installpath_share_after_cut", Manifest("2", {{"a.zip", "2", 1, "/a.zip", ".//server/share"}})},
        // Names the publisher would refuse are refused here too, in install paths and names.
        InvalidCase{"installpath_dot_dot", Manifest("2", {{"a.zip", "2", 1, "/a.zip", ".."}})},
        InvalidCase{"installpath_dot_dot_inside", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "sub/../other"}})},
        InvalidCase{"installpath_cut_to_dots", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "x./..."}})},
        InvalidCase{"installpath_trailing_dot", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "./mods./"}})},
        InvalidCase{"installpath_trailing_space", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "mods /x"}})},
        InvalidCase{"installpath_device", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "plugins/aux"}})},
        InvalidCase{"installpath_control", Manifest("2", {{"a.zip", "2", 1, "/a.zip", "plug\x01ins"}})},
        InvalidCase{"name_control", Manifest("2", {{"a\x01b.zip", "2"}})},
        InvalidCase{"name_trailing_dot_before_zip", Manifest("2", {{"evil..zip", "2"}})},
        InvalidCase{"name_device", Manifest("2", {{"con.zip", "2"}})},
        InvalidCase{"name_leading_dot", Manifest("2", {{".hidden.zip", "2"}})}),
    [](const ::testing::TestParamInfo<InvalidCase>& param) { return std::string(param.param.label); });

// The message quotes the name as the manifest has it and gives the reason. No mode is set here, so
// the engine's initial one applies.
TEST_F(ManifestTest, UnsafeManifestIsLoggedAsRefused)
{
    Server(Manifest("2", {{"../evil.zip", "2"}}));
    EXPECT_EQ(m_engine.GetUpdateFiles(), -1);
    EXPECT_TRUE(m_log.Has(1, "<error>GetUpdateFiles manifest entry [../evil.zip] has a name that leaves its folder, "
                             "manifest refused"));
}

// The counterpart to the refused cases: a trailing slash, a backslash between folders, nested
// folders and a full URL must not be mistaken for a way out of the folder.
TEST_F(ManifestTest, PathsThatStayBelowTheirFolderAreAccepted)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2", {{"a.zip", "2", 1, "/a.zip", "./modules/"},
                          {"b.zip", "2", 1, "/b.zip", "plugins\\x64"},
                          {"c.zip", "2", 1, "http://10.0.0.6/c.zip", "sub/other"}}));
    EXPECT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(m_engine.m_updateFiles.size(), 3u);
}

// Adds to the count_negative case that exactly one ReadFileInfo error is logged.
TEST_F(ManifestTest, NegativeCountMakesTheManifestInvalid)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2", {{"a.zip", "2", 5}}, "-3"));
    EXPECT_EQ(m_engine.GetUpdateFiles(), -1);
    EXPECT_TRUE(m_engine.m_updateFiles.empty());
    EXPECT_EQ(m_log.CountStartingWith("<error>ReadFileInfo ["), 1) << m_log.Dump();
}

// Section::size is an int, so the large value is put into the finished text; "size=0" occurs only
// in the second section. 3221225472 is 3 * 2^30, above the 32-bit limit of 2147483647, and would
// turn negative in an int. The total adds the 5 bytes of a.zip.
TEST_F(ManifestTest, SizesBeyondTwoGibibytesAreReadWhole)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2", {{"a.zip", "2", 5}, {"big.zip", "2", 0}}).replace("size=0", "size=3221225472"));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    ASSERT_EQ(m_engine.m_updateFiles.size(), 2u);
    EXPECT_EQ(m_engine.m_updateFiles.at(1)->size, Q_INT64_C(3221225472));
    EXPECT_EQ(m_engine.m_totalDownloadSize, Q_INT64_C(3221225477));
}

// Covers a lone ".", a path without any dot, and "./a.b/", where a second dot is part of a folder
// name.
TEST_F(ManifestTest, InstallPathsRelativeToTheVersionAreAccepted)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2", {{"a.zip", "2", 1, "/a.zip", "."}, {"b.zip", "2", 1, "/b.zip", "./bin/"},
                          {"c.zip", "2", 1, "/c.zip", "lib/x64"}, {"d.zip", "2", 1, "/d.zip", "./a.b/"}}));
    EXPECT_EQ(m_engine.GetUpdateFiles(), 0) << m_log.Dump();
}

// Reads one section directly, so neither [files] nor a count is needed. "abc" is no number and
// gives 0, just as a missing key does.
TEST_F(ManifestTest, ReadFileEntryMissingKeysGiveEmptyTextsAndZeros)
{
    Server("[file.4]\nname=only-a-name\nsize=abc\n");
    // Kept in a variable because constData() points into it and must stay valid during the call.
    const QByteArray path = (m_engine.m_strRunDir + "/productNew.ini").toLocal8Bit();
    std::unique_ptr<FileEntry> entry(m_engine.ReadFileEntry("file.4", path.constData()));
    EXPECT_EQ(entry->name, "only-a-name");
    EXPECT_EQ(entry->size, 0);
    EXPECT_EQ(entry->installmethod, 0);
    EXPECT_TRUE(entry->url.isEmpty());
    EXPECT_TRUE(entry->version.isEmpty());
}

// Both builds use the same engine. If the second one added to the first, the list would hold three
// names and the total would be 5 + 5 + 9 = 19 instead of 9.
TEST_F(ManifestTest, RepeatedBuildsReplaceTheLists)
{
    m_engine.SetUpdateMode(true);
    Server(Manifest("2", {{"a.zip", "2", 5}, {"b.zip", "1", 5}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    Server(Manifest("3", {{"c.zip", "1", 9}}));
    ASSERT_EQ(m_engine.GetUpdateFiles(), 0);
    EXPECT_EQ(Names(m_engine.m_updateFiles), QStringList({"c.zip"}));
    EXPECT_EQ(m_engine.m_serverEntries.size(), 1u);
    EXPECT_EQ(m_engine.m_totalDownloadSize, 9);
}
