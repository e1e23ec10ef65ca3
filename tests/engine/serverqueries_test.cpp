/*
 * Runs the update engine against a local HTTP server and checks how it reacts to the manifests and
 * packages it is given. A test registers a manifest for id 7, calls one engine method, and reads
 * the outcome from the return value, the emitted signals, the log and the files in a temporary
 * folder. The engine remembers a finished check, so a test that needs several full checks builds a
 * new engine for each. The download tests reuse the same setup but fill the engine's file lists
 * directly, without a check before them.
 */
#include "engine/talvoupdateimp.h"
#include "engine/manifestsignature.h"

#include "common/scriptedserver.h"
#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/updateserver.h"
#include "download/httpdownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The spies below must know the list type when they are built.
const int kListMetaType = qRegisterMetaType<std::vector<QString>*>();

// Lists the packages p1.zip, p2.zip and so on, without checksums. The extra text goes in before
// the first [file.1], so bare keys in it still belong to [files]; a section of its own, such as
// [updateinfo], is appended to the result by the caller instead.
QByteArray Manifest(const QByteArray& version, int files, const QByteArray& extra = QByteArray())
{
    QByteArray text = "[files]\nversion=" + version + "\ncount=" + QByteArray::number(files) + "\n" + extra;
    for (int i = 1; i <= files; ++i)
        text += "[file." + QByteArray::number(i) + "]\nname=p" + QByteArray::number(i) + ".zip\nurl=/pkg/p" +
                QByteArray::number(i) + ".zip\nsize=100\nversion=" + version + "\ninstallpath=.\n";
    return text;
}

// The order of the members matters: the spies attach to m_engine in their initialisers, so it has
// to be declared before them, and the server and the log before it, so that they are destroyed
// after the engine.
class ServerQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        // The running version's folder carries the version as its name, and its productNew.ini
        // says the same. The tests play server versions off against this 1.2.0.5.
        m_client = m_tmp.path() + "/Mirabo/1.2.0.5";
        WriteFile(m_client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
        WriteFile(m_client + "/productNew.ini", Manifest("1.2.0.5", 0));
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(m_client + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(m_client);
        ASSERT_EQ(m_engine.InitUpdate("7", m_server.Address(), 0, m_log.Log()), 0);
        m_engine.m_pDownloader->SetTimings({2000, 10});
    }
    // The signal carries a bare pointer and the spy stores just that pointer, so the lists are
    // freed here, on the receiving side. A test may read a list but must not delete it.
    void TearDown() override
    {
        for (const QVariantList& emission : m_lists)
            delete emission.at(0).value<std::vector<QString>*>();
    }

    QTemporaryDir m_tmp;
    testsupport::UpdateServer m_server;
    QString m_client;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    QSignalSpy m_start{&m_engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START};
    QSignalSpy m_end{&m_engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_END};
    QSignalSpy m_fail{&m_engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL};
    QSignalSpy m_lists{&m_engine, &CTalvoUpdateImp::SIGNAL_Display_UpdateDiles};
};

} // namespace

TEST_F(ServerQueriesTest, SameVersionWithoutFilesNeedsNothingAndIsAskedOnce)
{
    m_engine.m_updateInfoShown = true; // as in the update run's own check
    m_server.SetManifest("7", 0, Manifest("1.2.0.5", 0));
    EXPECT_EQ(m_engine.CheckUpdate(), 0);
    EXPECT_EQ(m_end.count(), 1);
    EXPECT_TRUE(m_engine.m_checkDone);
    // This manifest would call for an update, so a second 0 can only be the remembered result.
    m_server.SetManifest("7", 0, Manifest("9.9", 3));
    EXPECT_EQ(m_engine.CheckUpdate(), 0) << "the cached outcome, without a request";
    EXPECT_EQ(m_start.count(), 1);
    EXPECT_EQ(m_log.CountText("CheckUpdate Server Version: 1.2.0.5 path[" +
                          QDir::toNativeSeparators(m_engine.m_strRunDir + "/productNew.ini").toLocal8Bit() + "]"),
              1);
}

TEST_F(ServerQueriesTest, ListedFilesOrAnyOtherVersionTextNeedAnUpdate)
{
    struct Case
    {
        QByteArray serverVersion;
        int files;
    };
    // A server version equal to the running folder's name would set the running version aside;
    // the new version goes beside it instead.
    struct Expected
    {
        Case input;
        QString folder;
    };
    for (const Expected& e : {Expected{{"1.2.0.5", 2}, "new1.2.0.5"}, Expected{{"1.2.0.4", 0}, "1.2.0.4"}}) {
        const Case& c = e.input;
        // A new engine for each case, because a finished check is remembered and the second
        // manifest would not be asked for.
        CTalvoUpdateImp engine;
        engine.SetUpdateMode(true);
        engine.SetAppDir(m_engine.m_strAppDir);
        engine.SetClientDir(m_client);
        ASSERT_EQ(engine.InitUpdate("7", m_server.Address(), 0, m_log.Log()), 0);
        engine.m_updateInfoShown = true;
        m_server.SetManifest("7", 0, Manifest(c.serverVersion, c.files));
        EXPECT_EQ(engine.CheckUpdate(), 1) << c.serverVersion.toStdString();
        EXPECT_EQ(engine.m_strNewVersionDir, m_tmp.path() + "/Mirabo/" + e.folder);
        EXPECT_TRUE(QFile::exists(m_client + "/productNew.ini")) << "the running version stays in place";
        EXPECT_TRUE(QFile::exists(engine.m_strNewVersionDir + "/IsNewDirConstructure.ini"));
        // Leaves only the running version's folder for the next case.
        QDir(engine.m_strNewVersionDir).removeRecursively();
    }
}

// m_updateInfoShown is left unset here, and that makes the difference: the check hands over the
// notes and returns 1, but it neither counts as done nor creates the version folder.
TEST_F(ServerQueriesTest, FirstCheckShowsTheNotesAndStopsWithoutTheEndSignal)
{
    m_server.SetManifest("7", 0, Manifest("1.3", 1) + "[updateinfo]\n修复了行情显示\n新增条件单\n");
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    EXPECT_EQ(m_start.count(), 1);
    EXPECT_EQ(m_end.count(), 0);
    EXPECT_FALSE(m_engine.m_checkDone);
    ASSERT_EQ(m_lists.count(), 1);
    // Still owned by the fixture, which deletes it in TearDown.
    const auto* notes = m_lists.at(0).at(0).value<std::vector<QString>*>();
    ASSERT_EQ(notes->size(), 1u);
    // All lines of the section arrive as one string with their line breaks, not as one string per
    // line.
    EXPECT_EQ(notes->at(0), QString("修复了行情显示\n新增条件单\n"));
    EXPECT_FALSE(QFile::exists(m_tmp.path() + "/Mirabo/1.3")) << "no folder before the user asks";
}

// The signal is sent even when the manifest lists no files, but the notes it holds are then left
// out. Receivers have to cope with an empty list.
TEST_F(ServerQueriesTest, FirstCheckWithoutFilesSendsAnEmptyList)
{
    m_server.SetManifest("7", 0, Manifest("1.3", 0) + "[updateinfo]\nnotes\n");
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    ASSERT_EQ(m_lists.count(), 1);
    EXPECT_TRUE(m_lists.at(0).at(0).value<std::vector<QString>*>()->empty());
}

TEST_F(ServerQueriesTest, ServerThatForbidsIgnoringStartsTheUpdateAtOnce)
{
    QSignalSpy runStarts(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATE_START);
    // Passed as extra text, so that couldignore ends up among the keys of [files].
    m_server.SetManifest("7", 0, Manifest("1.3", 1, "couldignore=0\n"));
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    EXPECT_EQ(runStarts.count(), 1) << "the update run starts on the checking thread";
    EXPECT_EQ(m_end.count(), 0);
    EXPECT_TRUE(QFileInfo(m_tmp.path() + "/Mirabo/1.3").isDir());
    // The number at the end tells the two callers apart: 1 when the server forbids ignoring, 2
    // when the check runs on to its end, as in the forced case below.
    EXPECT_TRUE(m_log.Has(3, "CreateNewFolderIfNameExisted checkupdate 1"));
}

// The notes have not been shown here either, yet the force flag carries the check past the point
// where a first check stops, through to the end signal.
TEST_F(ServerQueriesTest, ForcedFromTheCommandLineGoesOnToTheEnd)
{
    m_engine.SetForceUpdate(true);
    m_server.SetManifest("7", 0, Manifest("1.3", 1));
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    EXPECT_EQ(m_end.count(), 1);
    EXPECT_TRUE(m_log.Has(3, "CreateNewFolderIfNameExisted checkupdate 2"));
}

// The leftover folder is renamed to 1.3_old with its content, and the new 1.3 starts out with
// nothing but its marker file, so files of a broken run cannot mix with the new ones.
TEST_F(ServerQueriesTest, ExistingVersionFolderIsSetAside)
{
    m_engine.m_updateInfoShown = true;
    WriteFile(m_tmp.path() + "/Mirabo/1.3/half-done.dll", "from an interrupted run");
    m_server.SetManifest("7", 0, Manifest("1.3", 1));
    EXPECT_EQ(m_engine.CheckUpdate(), 1);
    EXPECT_EQ(ReadFile(m_tmp.path() + "/Mirabo/1.3_old/half-done.dll"), "from an interrupted run");
    EXPECT_EQ(testsupport::ListFilesBelow(m_tmp.path() + "/Mirabo/1.3"), QStringList({"IsNewDirConstructure.ini"}));
}

// Unlike a leftover folder, a plain file of that name is not moved out of the way. The check
// returns -1, and since it does not count as done, a later call asks again.
TEST_F(ServerQueriesTest, AFileWhereTheVersionFolderBelongsFailsTheCheck)
{
    m_engine.m_updateInfoShown = true;
    WriteFile(m_tmp.path() + "/Mirabo/1.3", "a file, not a folder");
    m_server.SetManifest("7", 0, Manifest("1.3", 1));
    EXPECT_EQ(m_engine.CheckUpdate(), -1);
    EXPECT_FALSE(m_engine.m_checkDone);
    // Only the beginning of the message is compared, so the test does not depend on the system's
    // error number.
    bool logged = false;
    for (const QByteArray& message : m_log.Messages())
        logged = logged || message.startsWith("<error>Create tmp folder fail, error code:[");
    EXPECT_TRUE(logged);
}

// The version becomes a folder name below Mirabo, so one with path parts would lead out of it:
// ".." would be the temporary folder itself. All three are answered with 0 and are not remembered.
TEST_F(ServerQueriesTest, MissingOrHostileServerVersionChangesNothing)
{
    m_engine.m_updateInfoShown = true;
    for (const QByteArray& version : {QByteArray(), QByteArray("../../outside"), QByteArray("..")}) {
        m_server.SetManifest("7", 0, Manifest(version, 1));
        EXPECT_EQ(m_engine.CheckUpdate(), 0);
        EXPECT_FALSE(m_engine.m_checkDone);
    }
    EXPECT_EQ(m_fail.count(), 2) << "a refused version is reported; an empty one is not";
    EXPECT_EQ(m_end.count(), 0);
    EXPECT_EQ(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Mirabo"}));
}

// A failed request gives 0 here, the same as "nothing to do"; only the fail signal and the unset
// m_checkDone tell the two apart. CheckSelfUpdate returns -1 in the same situation.
TEST_F(ServerQueriesTest, UnreachableServerReportsTheConnectionText)
{
    testsupport::RefusingPort refusing;
    m_engine.m_strServerAddr = "http://127.0.0.1:" + std::to_string(refusing.Port());
    EXPECT_EQ(m_engine.CheckUpdate(), 0);
    EXPECT_FALSE(m_engine.m_checkDone);
    ASSERT_EQ(m_fail.count(), 1);
    EXPECT_EQ(m_fail.at(0).at(0).toString(), QString("因未成功与服务器连接，"));
    EXPECT_TRUE(m_log.Has(1, "<error>Get version info fail."));
    EXPECT_TRUE(m_log.Has(1, "Get version info fail. reason[4]"));
    // One check logs the refused connection three times, while the user is told once.
    EXPECT_EQ(m_log.CountText("<error>Connect server[-127.0.0.1][" + QByteArray::number(refusing.Port()) + "] fail!"), 3);
}

// The ten is added before the factor: files of 1 MiB and 2 MiB give (1 + 2 + 10) * 3 = 39, and an
// empty list still gives (0 + 10) * 3 = 30. The answer is stored in the updater's own folder, not
// in the run folder.
TEST_F(ServerQueriesTest, NeededSpaceIsThreeTimesTheSizesPlusTen)
{
    QSignalSpy space(&m_engine, &CTalvoUpdateImp::CalNeedSpaceSignal);
    m_server.SetManifest("7", 2, "[files]\ncount=2\n[file.1]\nsize=1048576\n[file.2]\nsize=2097152\n");
    QString needed;
    m_engine.QueryNeedSpace(needed);
    EXPECT_EQ(needed, "39");
    m_server.SetManifest("7", 2, "[files]\ncount=0\n");
    m_engine.QueryNeedSpace(needed);
    ASSERT_EQ(space.count(), 2);
    EXPECT_EQ(space.at(0).at(0).toString(), "39");
    EXPECT_EQ(space.at(1).at(0).toString(), "30");
    EXPECT_TRUE(QFile::exists(m_engine.m_strAppDir + "/productNew.ini"));
}

// The sum needs more than 32 bits. The first row is one byte short of 2048 MiB and counts as 2047,
// so the remainder is dropped. The third row has count=1 but two file sections, and both are added
// up.
TEST_F(ServerQueriesTest, NeededSpaceSumsSizesBeyondTwoGibibytes)
{
    struct Case
    {
        QByteArray sizes; // size lines of the answer
        QString megabytes;
    };
    const Case cases[] = {
        {"size=2147483647\n", "6171"},                       // (2047 + 10) * 3
        {"size=2147483648\n", "6174"},                       // (2048 + 10) * 3
        {"size=3221225472\n[file.2]\nsize=2147483648\n", "15390"}, // (3072 + 2048 + 10) * 3
        {"size=10995116277760\n", "31457310"},               // 10 TiB: (10485760 + 10) * 3
    };
    for (const Case& c : cases) {
        m_server.SetManifest("7", 2, "[files]\ncount=1\n[file.1]\n" + c.sizes);
        QString needed;
        m_engine.QueryNeedSpace(needed);
        EXPECT_EQ(needed, c.megabytes) << c.sizes.toStdString();
    }
}

// Sends three answers in turn: unsigned, signed without a [release] section, and signed with one
// that names id 7 as given to InitUpdate. Only the last changes the text, to (1 + 10) * 3 = 33;
// after the unsigned one, neither the stored file nor its _tmp copy is left behind.
TEST_F(ServerQueriesTest, WithAReleaseKeyOnlyASignedSpaceAnswerCounts)
{
    QByteArray publicKey;
    QByteArray secretKey;
    ASSERT_TRUE(manifestsignature::MakeKeyPair(&publicKey, &secretKey));
    ASSERT_TRUE(m_engine.SetReleaseKey(publicKey));
    QSignalSpy space(&m_engine, &CTalvoUpdateImp::CalNeedSpaceSignal);
    const QByteArray answer = "[files]\ncount=1\n[file.1]\nsize=1048576\n";
    m_server.SetManifest("7", 2, answer);
    QString needed = "before";
    m_engine.QueryNeedSpace(needed);
    EXPECT_EQ(needed, "before");
    EXPECT_EQ(space.count(), 0);
    EXPECT_FALSE(QFile::exists(m_engine.m_strAppDir + "/productNew.ini")) << "an answer not trusted is not kept";
    EXPECT_FALSE(QFile::exists(m_engine.m_strAppDir + "/productNew.ini_tmp"));
    m_server.SetManifest("7", 2, manifestsignature::Sign(answer, secretKey));
    m_engine.QueryNeedSpace(needed);
    EXPECT_EQ(needed, "before") << "signed, but without the release it belongs to";
    m_server.SetManifest("7", 2, manifestsignature::Sign(answer + "[release]\nbroker=7\nkind=install\nnumber=1\n", secretKey));
    m_engine.QueryNeedSpace(needed);
    EXPECT_EQ(needed, "33");
}

// An empty key and one cut to 16 bytes are both turned down, and the first key stays in force.
// Without a key the 1.3 manifest below would give 1; here it gives 0 and a fail signal.
TEST_F(ServerQueriesTest, AReleaseKeyCannotBeDropped)
{
    QByteArray publicKey;
    QByteArray secretKey;
    ASSERT_TRUE(manifestsignature::MakeKeyPair(&publicKey, &secretKey));
    ASSERT_TRUE(m_engine.SetReleaseKey(publicKey));
    EXPECT_FALSE(m_engine.SetReleaseKey(QByteArray()));
    EXPECT_FALSE(m_engine.SetReleaseKey(publicKey.left(16)));
    EXPECT_TRUE(m_engine.HasReleaseKey());
    m_engine.m_updateInfoShown = true;
    m_server.SetManifest("7", 0, Manifest("1.3", 1));
    EXPECT_EQ(m_engine.CheckUpdate(), 0) << "an unsigned manifest is still refused";
    EXPECT_EQ(m_fail.count(), 1);
}

// No manifest is registered for this id. The caller's text stays as it was and no signal is sent,
// so a caller has to recognise the failure by the unchanged text.
TEST_F(ServerQueriesTest, NeededSpaceFailsSilently)
{
    QSignalSpy space(&m_engine, &CTalvoUpdateImp::CalNeedSpaceSignal);
    m_engine.m_strBrokerId = "nobody";
    QString needed = "unchanged";
    m_engine.QueryNeedSpace(needed);
    EXPECT_EQ(needed, "unchanged");
    EXPECT_EQ(space.count(), 0);
}

namespace {

class DownloadFilesTest : public ServerQueriesTest
{
protected:
    // Queues one package as if a check had listed it; the file name is the part of the url after
    // the last slash. Null content means that this server does not offer the file, either because
    // it is meant to be missing or because another host has it.
    FileEntry* Entry(const QString& url, const QByteArray& content, const QString& md5 = QString())
    {
        auto* entry = new FileEntry;
        entry->name = url.mid(url.lastIndexOf('/') + 1);
        entry->url = url;
        entry->md5 = md5;
        m_engine.m_serverEntries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
        // Registered in lower case without the leading slash, so /Pkg/A.zip is added as pkg/a.zip,
        // while the entry keeps its own spelling and the file arrives as A.zip.
        if (!content.isNull())
            m_server.AddFile(QUrl(url).path().mid(1).toLower(), content);
        return entry;
    }
    QString RunFile(const QString& name) const { return m_engine.m_strRunDir + "/" + name; }

    QSignalSpy m_downloadStart{&m_engine, &CTalvoUpdateImp::SIGNAL_STARTDOWNLOAD};
    QSignalSpy m_downloadEnd{&m_engine, &CTalvoUpdateImp::SIGNAL_ENDDOWNLOAD};
};

} // namespace

TEST_F(DownloadFilesTest, RelativeAndAbsoluteUrlsArriveInTheRunFolder)
{
    testsupport::UpdateServer otherHost;
    ASSERT_TRUE(otherHost.Started());
    otherHost.AddFile("cdn/b.zip", "package b");
    const QByteArray a = "package a";
    // The checksum is given in upper case on purpose: the comparison must not depend on the case
    // of the hex digits.
    Entry("/Pkg/A.zip", a, QCryptographicHash::hash(a, QCryptographicHash::Md5).toHex().toUpper());
    Entry(QString::fromStdString(otherHost.Address()) + "/cdn/b.zip", QByteArray());

    EXPECT_EQ(m_engine.DownloadFiles(), 0);
    EXPECT_EQ(ReadFile(RunFile("A.zip")), a);
    EXPECT_EQ(ReadFile(RunFile("b.zip")), "package b");
    EXPECT_EQ(m_downloadStart.count(), 1);
    EXPECT_EQ(m_downloadEnd.count(), 1);
    EXPECT_TRUE(m_log.Has(1, "<Info>DownloadFiles no MD5 given for [b.zip], accepted without a check"));
}

// Both signals are sent even with nothing to fetch, so a listener waiting for the end is not left
// hanging.
TEST_F(DownloadFilesTest, EmptyListSucceedsWithoutRequests)
{
    EXPECT_EQ(m_engine.DownloadFiles(), 0);
    EXPECT_EQ(m_downloadStart.count(), 1);
    EXPECT_EQ(m_downloadEnd.count(), 1);
}

// Packages are fetched in list order. The first stays in the run folder, the third is never
// stored, and the end signal is left out, so its absence marks the failure.
TEST_F(DownloadFilesTest, SecondOfThreeFailingStopsTheDownload)
{
    Entry("/pkg/one.zip", "one");
    Entry("/pkg/missing.zip", QByteArray());
    Entry("/pkg/three.zip", "three");
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_EQ(ReadFile(RunFile("one.zip")), "one");
    EXPECT_FALSE(QFile::exists(RunFile("three.zip")));
    EXPECT_EQ(m_downloadEnd.count(), 0);
}

// The package does arrive, but its content does not fit the given checksum. It is deleted again,
// so that no later step can pick it up from the run folder.
TEST_F(DownloadFilesTest, PackageThatDoesNotMatchItsChecksumIsRemoved)
{
    Entry("/pkg/tampered.zip", "not what was published", "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_FALSE(QFile::exists(RunFile("tampered.zip")));
    EXPECT_EQ(m_downloadEnd.count(), 0);
}
