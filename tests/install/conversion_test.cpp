// Conversion of old-layout trees: the new client folder, the backup, the record of old paths, the
// marker, the rollback link and the restart of the updater from the new folder.
#include "engine/talvoupdateimp.h"

#include "app/processcontrol.h"
#include "common/logcapture.h"
#include "common/testsupport.h"
#include "platform/privateprofile.h"
#include "platform/process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WaitUntil;
using testsupport::WriteFile;

namespace {

constexpr int kProcessWaitMs = 20000;

bool CopyExecutable(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(source, target) && QFile::setPermissions(target, QFile::permissions(source));
}

std::vector<int> ProcessesRunning(const QString& imagePath)
{
    std::vector<int> pids;
    for (const platform::ProcessEntry& entry : platform::SnapshotProcesses())
        if (entry.strImagePath == QFile::encodeName(imagePath))
            pids.push_back(entry.nPid);
    return pids;
}

// How many processes run the updater of a folder, as the start-up sequence counts them.
int UpdatersRunningFrom(const QString& folder)
{
    int counter = 0;
    FindProcessByPath(QDir::toNativeSeparators(folder), "RUZuroRuzaza.exe", &counter);
    return counter;
}

// Stops every process that runs the given image when the test ends, passed or not.
class ImageStopper
{
public:
    explicit ImageStopper(QString imagePath) : m_strImagePath(std::move(imagePath)) {}
    ~ImageStopper()
    {
        for (const int pid : ProcessesRunning(m_strImagePath))
            platform::KillProcessNoWait(pid);
        WaitUntil([this] { return ProcessesRunning(m_strImagePath).empty(); }, kProcessWaitMs);
    }
    ImageStopper(const ImageStopper&) = delete;
    ImageStopper& operator=(const ImageStopper&) = delete;

private:
    QString m_strImagePath;
};

// Sets environment variables for the test's lifetime.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const std::vector<std::pair<const char*, QByteArray>>& values)
    {
        for (const auto& value : values) {
            m_saved.push_back({value.first, qgetenv(value.first), qEnvironmentVariableIsSet(value.first)});
            qputenv(value.first, value.second);
        }
    }
    ~EnvironmentGuard()
    {
        for (const Saved& saved : m_saved) {
            if (saved.bWasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    struct Saved
    {
        const char* name;
        QByteArray value;
        bool bWasSet;
    };
    std::vector<Saved> m_saved;
};

class ConversionTest : public ::testing::Test
{
protected:
    // Real paths, since the image path of a process is one.
    void UseRoot(const QString& name) { m_strRoot = QFileInfo(m_tmp.path()).canonicalFilePath() + "/" + name; }
    void SetUp() override { UseRoot("Mirabo"); }

    QString Root() const { return m_strRoot; }
    QString NewDir() const { return Root() + "/TLClient_NewDirConstructure"; }
    QString Backup() const { return Root() + "/TLClient_OldDirConstructure"; }
    QString NewUpdaterFolder() const { return NewDir() + "/RUZuroRuzazaDir"; }
    QString NewUpdater() const { return NewUpdaterFolder() + "/RUZuroRuzaza.exe"; }

    // The old layout: client executable and updater folder directly in the root. The updater is
    // a program that sleeps, so that its restart from the new folder can be seen.
    void LayOutOldTree()
    {
        ASSERT_TRUE(WriteFile(Root() + "/TLClient.exe", "old client"));
        ASSERT_TRUE(WriteFile(Root() + "/RUZuroRuzazaDir/TLRollback.exe", "rollback"));
        ASSERT_TRUE(CopyExecutable(testsupport::SleeperBinary(), Root() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe"));
    }

    // Starts the engine as the updater of the root does in update mode.
    int Convert(CTalvoUpdateImp& engine)
    {
        engine.SetUpdateMode(true);
        engine.SetAppDir(Root() + "/RUZuroRuzazaDir");
        engine.SetClientDir(Root());
        return engine.InitUpdate("1", "http://127.0.0.1", 0, m_log.Log());
    }

    // Only the conversion's copies and record, without the restart.
    bool CopyOnly(CTalvoUpdateImp& engine)
    {
        engine.SetClientDir(Root());
        engine.m_strNewStructDir = NewDir();
        engine.m_strOldStructDir = Backup();
        return engine.ConstructNewDirConstructer(NewDir());
    }

    QStringList RecordedPaths() const
    {
        CIniReader record;
        if (!record.Load(Root() + "/RecordOldFilePath.ini"))
            return {};
        QStringList paths;
        for (int key = 0; key < record.KeyCount(); ++key)
            paths << record.Value("FilePath", QString::number(key));
        return paths;
    }

    QTemporaryDir m_tmp;
    QString m_strRoot;
    LogCapture m_log;
};

} // namespace

TEST_F(ConversionTest, BuildsTheNewClientFolderAndTheBackupAndRestartsFromTheNewFolder)
{
    // The second root has "bak" in its own path, which must not count.
    for (const QString& rootName : {QString("Mirabo"), QString("bak/Mirabo_bak")}) {
        SCOPED_TRACE(rootName.toStdString());
        UseRoot(rootName);
        LayOutOldTree();
        WriteFile(Root() + "/a.txt", "a");
        WriteFile(Root() + "/x/y.dat", "y");
        WriteFile(Root() + "/log_files/l.txt", "l");
        WriteFile(Root() + "/TLRollback.lnk", "a link file of the old installation");
        ImageStopper stopper(NewUpdater());

        CTalvoUpdateImp engine;
        ASSERT_EQ(Convert(engine), 1) << m_log.Dump();

        EXPECT_EQ(ListFilesBelow(NewDir()),
                  QStringList({"IsNewDirConstructure.ini", "RUZuroRuzazaDir/RUZuroRuzaza.exe",
                               "RUZuroRuzazaDir/TLRollback.exe", "TLClient.exe", "TLRollback.lnk", "a.txt", "x/y.dat"}));
        EXPECT_FALSE(QFileInfo::exists(NewDir() + "/log_files"));
        EXPECT_EQ(ListFilesBelow(Backup()),
                  QStringList({"RUZuroRuzazaDir/RUZuroRuzaza.exe", "RUZuroRuzazaDir/TLRollback.exe", "TLClient.exe",
                               "TLRollback.lnk", "a.txt", "log_files/l.txt", "x/y.dat"}));
        EXPECT_EQ(ReadFile(NewDir() + "/x/y.dat"), "y");
        EXPECT_EQ(ReadFile(Backup() + "/log_files/l.txt"), "l");

        CIniReader marker;
        ASSERT_TRUE(marker.Load(NewDir() + "/IsNewDirConstructure.ini"));
        EXPECT_EQ(marker.Value("Structure", "val"), "isNewDirStructure");
        // The tree ships no launcher: the old client program keeps its place (a copy is kept for
        // the clean-up), and start.ini already names the new folder.
        EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "old client");
        EXPECT_EQ(ReadFile(Root() + "/TLClientRemain.exe"), "old client");
        CIniReader start;
        ASSERT_TRUE(start.Load(Root() + "/start.ini"));
        EXPECT_EQ(start.Value("path", "ver"), "TLClient_NewDirConstructure");
        const QFileInfo rollback(Root() + "/TLRollback.lnk");
        EXPECT_TRUE(rollback.isSymLink());
        EXPECT_EQ(rollback.symLinkTarget(), NewUpdaterFolder() + "/TLRollback.exe");

        EXPECT_TRUE(m_log.Has(3, "CreateNewDirConstructure NewFolderPath[" + NewDir().toUtf8() + "]"));
        EXPECT_TRUE(m_log.Has(3, "CreateNewDirConstructure OldFolderPath[" + Backup().toUtf8() + "]"));
        EXPECT_TRUE(m_log.Has(3, "CreateNewDirConstructure RUZuroRuzaza Path[" + NewUpdater().toUtf8() + "]"));
        EXPECT_TRUE(m_log.Has(1, "ConstructNewDirConstructer copy file succeed: " + (Root() + "/a.txt").toUtf8() +
                                     " to [" + (NewDir() + "/a.txt").toUtf8() + "]"));
        EXPECT_TRUE(WaitUntil([this] { return UpdatersRunningFrom(NewUpdaterFolder()) == 1; }, kProcessWaitMs));
        // The rest of the start is left to the new updater.
        EXPECT_FALSE(QFileInfo::exists(engine.m_strRunDir));
        EXPECT_TRUE(engine.m_keepNames.empty());
    }
}

TEST_F(ConversionTest, RestartedUpdaterDoesNotConvertAgainAndRemovesTheOldUpdaterFolder)
{
    LayOutOldTree();
    WriteFile(Root() + "/a.txt", "a");
    ImageStopper stopper(NewUpdater());
    {
        CTalvoUpdateImp first;
        ASSERT_EQ(Convert(first), 1);
    }

    CTalvoUpdateImp restarted;
    restarted.SetUpdateMode(true);
    restarted.SetAppDir(NewUpdaterFolder());
    restarted.SetClientDir(NewDir());
    EXPECT_EQ(restarted.InitUpdate("1", "http://127.0.0.1", 0, m_log.Log()), 0);
    EXPECT_FALSE(QFileInfo::exists(Root() + "/RUZuroRuzazaDir"));
    EXPECT_FALSE(QFileInfo::exists(NewDir() + "/TLClient_NewDirConstructure"));
    EXPECT_EQ(m_log.CountText("CreateNewDirConstructure NewFolderPath[" + NewDir().toUtf8() + "]"), 1);
    EXPECT_TRUE(QFileInfo(restarted.m_strRunDir).isDir());
}

TEST_F(ConversionTest, OnlyLogFoldersAndBackupsByNameStayOutOfTheNewFolder)
{
    const std::map<QString, bool> intoNewFolder = {
        {"bakery.dll", true},          {"style/bak_button.png", true}, {"catalog_files/c.dat", true},
        {"bakup/notes.txt", true},     {"bak/old.dll", false},         {"x/y.dat_bak", false},
        {"cfg.ini.bak", false},        {"logfiles/today.log", false},  {"data/log_files/l.txt", false},
    };
    for (const auto& file : intoNewFolder)
        WriteFile(Root() + "/" + file.first, "content");
    WriteFile(Root() + "/TLClient.exe", "old client");

    CTalvoUpdateImp engine;
    ASSERT_TRUE(CopyOnly(engine));
    for (const auto& file : intoNewFolder) {
        EXPECT_EQ(QFileInfo::exists(NewDir() + "/" + file.first), file.second) << file.first.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Backup() + "/" + file.first)) << file.first.toStdString();
    }
}

TEST_F(ConversionTest, SecondAttemptSetsEarlierFoldersAsideAndBuildsAFreshFolderWithoutThem)
{
    LayOutOldTree();
    WriteFile(Root() + "/a.txt", "a");
    WriteFile(NewDir() + "/half.txt", "interrupted attempt");
    WriteFile(NewDir() + "_old/older.txt", "older attempt");
    WriteFile(Backup() + "/a.txt", "earlier backup");
    ImageStopper stopper(NewUpdater());

    CTalvoUpdateImp engine;
    ASSERT_EQ(Convert(engine), 1);
    EXPECT_EQ(ListFilesBelow(NewDir() + "_old_old"), QStringList({"older.txt"}));
    EXPECT_EQ(ListFilesBelow(NewDir() + "_old"), QStringList({"half.txt"}));
    EXPECT_FALSE(QFileInfo::exists(NewDir() + "_old_old_old"));
    // The fresh folder and the backup hold the old tree only, not the conversion's own folders.
    EXPECT_EQ(ListFilesBelow(NewDir()),
              QStringList({"IsNewDirConstructure.ini", "RUZuroRuzazaDir/RUZuroRuzaza.exe",
                           "RUZuroRuzazaDir/TLRollback.exe", "TLClient.exe", "a.txt"}));
    EXPECT_EQ(ListFilesBelow(Backup()), QStringList({"RUZuroRuzazaDir/RUZuroRuzaza.exe",
                                                     "RUZuroRuzazaDir/TLRollback.exe", "TLClient.exe", "a.txt"}));
    EXPECT_EQ(ReadFile(Backup() + "/a.txt"), "a");
    // Set-aside attempts go with the old tree's leftovers; the backup and the new folder do not.
    const QStringList recorded = RecordedPaths();
    EXPECT_TRUE(recorded.contains(NewDir() + "_old"));
    EXPECT_TRUE(recorded.contains(NewDir() + "_old_old/older.txt"));
    for (const QString& path : recorded) {
        EXPECT_FALSE(path.startsWith(Backup())) << path.toStdString();
        EXPECT_FALSE(path == NewDir() || path.startsWith(NewDir() + "/")) << path.toStdString();
    }
}

TEST_F(ConversionTest, RecordListsEveryOldEntryInWalkOrderWithFoldersBeforeTheirContent)
{
    WriteFile(Root() + "/TLClient.exe", "old client");
    WriteFile(Root() + "/a.txt", "a");
    WriteFile(Root() + "/x/y.dat", "y");
    WriteFile(Root() + "/x/z/w.dat", "w");
    WriteFile(Root() + "/log_files/l.txt", "l");
    QDir().mkpath(Root() + "/empty");
    // A path longer than a record value may be (9 folders of 80 three-byte characters), padded
    // so that the byte limit falls inside a character.
    QString deep;
    for (int pad = 1; pad <= 3; ++pad) {
        deep = Root() + "/" + QString(pad, 'p');
        for (int level = 0; level < 9; ++level)
            deep += "/" + QString(80, QChar(0x6587));
        const QByteArray head = deep.toLocal8Bit().left(1999);
        if (QString::fromLocal8Bit(head).toLocal8Bit() != head)
            break;
    }
    ASSERT_TRUE(WriteFile(deep + "/f.txt", "deep"));
    QStringList oldEntries;
    QDirIterator walk(Root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        oldEntries << walk.next();

    CTalvoUpdateImp engine;
    ASSERT_TRUE(CopyOnly(engine));
    CIniReader record;
    ASSERT_TRUE(record.Load(Root() + "/RecordOldFilePath.ini"));
    EXPECT_EQ(record.SectionNames(), QStringList({"FilePath"}));
    // Entries whose path is longer than a record value may be are not recorded: a cut path would
    // name another entry, which the first update run would then delete.
    QStringList recordable;
    for (const QString& entry : oldEntries)
        if (entry.toLocal8Bit().size() <= 1999)
            recordable << entry;
    ASSERT_LT(recordable.size(), oldEntries.size());
    ASSERT_EQ(record.KeyCount(), recordable.size());
    QStringList recorded;
    for (int key = 0; key < record.KeyCount(); ++key) {
        ASSERT_TRUE(record.Contains("FilePath", QString::number(key)));
        recorded << record.Value("FilePath", QString::number(key));
    }

    for (const QString& entry : recordable)
        EXPECT_TRUE(recorded.contains(entry)) << entry.toStdString();
    for (int key = 0; key < recorded.size(); ++key) {
        for (int below = 0; below < recorded.size(); ++below) {
            if (recorded.at(below).startsWith(recorded.at(key) + "/")) {
                EXPECT_LT(key, below) << recorded.at(key).left(80).toStdString();
            }
        }
    }
    // The copy step leaves the old client program where it is: the launcher takes its place only
    // once start.ini names the new folder.
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "old client");
    EXPECT_FALSE(QFileInfo::exists(Root() + "/TLClientRemain.exe"));
}

TEST_F(ConversionTest, UnwritableRecordKeepsTheOldClientExecutable)
{
    WriteFile(Root() + "/TLClient.exe", "old client");
    QDir().mkpath(Root() + "/RecordOldFilePath.ini"); // a folder in the way: not even root opens it
    CTalvoUpdateImp engine;
    EXPECT_FALSE(CopyOnly(engine));
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "old client");
    EXPECT_FALSE(QFileInfo::exists(Root() + "/TLClientRemain.exe"));
    EXPECT_EQ(ReadFile(NewDir() + "/TLClient.exe"), "old client") << "the copies are made before";
}

TEST_F(ConversionTest, LinksInTheOldTreeAreCopiedAsLinksAndNotFollowed)
{
    WriteFile(Root() + "/TLClient.exe", "old client");
    WriteFile(Root() + "/x/y.dat", "y");
    const QString elsewhere = QFileInfo(m_tmp.path()).canonicalFilePath() + "/elsewhere";
    WriteFile(elsewhere + "/secret.dat", "not part of the tree");
    ASSERT_TRUE(QFile::link(elsewhere, Root() + "/linked"));
    ASSERT_TRUE(QFile::link("x", Root() + "/here"));
    ASSERT_TRUE(QFile::link(Root() + "/x/y.dat", Root() + "/y.lnk"));

    CTalvoUpdateImp engine;
    ASSERT_TRUE(CopyOnly(engine));
    for (const QString& copy : {NewDir(), Backup()}) {
        SCOPED_TRACE(copy.toStdString());
        EXPECT_TRUE(QFileInfo(copy + "/linked").isSymLink());
        EXPECT_EQ(QFileInfo(copy + "/linked").symLinkTarget(), elsewhere);
        EXPECT_EQ(QFileInfo(copy + "/here").symLinkTarget(), copy + "/x");
        EXPECT_EQ(QFileInfo(copy + "/y.lnk").symLinkTarget(), copy + "/x/y.dat");
        EXPECT_EQ(ReadFile(copy + "/x/y.dat"), "y");
    }
    const QStringList recorded = RecordedPaths();
    EXPECT_TRUE(recorded.contains(Root() + "/linked"));
    EXPECT_TRUE(recorded.contains(Root() + "/x/y.dat"));
    EXPECT_EQ(recorded.filter("secret.dat"), QStringList());
    EXPECT_EQ(recorded.filter(Root() + "/here/"), QStringList());
    EXPECT_EQ(ReadFile(elsewhere + "/secret.dat"), "not part of the tree");
}

// Both stop the conversion before the restart: the updater goes on in the old layout.
TEST_F(ConversionTest, NoMarkerOrNoRestartEndsWithMinusOneAndNothingStarted)
{
    struct Case
    {
        const char* name;
        bool bNewFolderBlocked; // a file where the new folder belongs: nothing can be built there
        QByteArray errorText;
    };
    const Case cases[] = {
        {"marker", true, "<error>CreateNewDirConstructure cannot write the layout marker in ["},
        {"restart", false, "<error>CreateNewDirConstructure cannot start ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRoot(c.name);
        WriteFile(Root() + "/TLClient.exe", "old client");
        WriteFile(Root() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "not a program");
        if (c.bNewFolderBlocked)
            WriteFile(NewDir(), "in the way");

        CTalvoUpdateImp engine;
        EXPECT_EQ(Convert(engine), -1);
        EXPECT_EQ(m_log.CountStartingWith(c.errorText.toStdString()), 1) << m_log.Dump();
        // A start that fails is tried again, each failure logged with its reason.
        EXPECT_EQ(m_log.CountStartingWith("<error>start of ["), c.bNewFolderBlocked ? 0 : 3) << m_log.Dump();
        EXPECT_EQ(QFileInfo::exists(NewDir() + "/IsNewDirConstructure.ini"), !c.bNewFolderBlocked);
        EXPECT_TRUE(ProcessesRunning(NewUpdater()).empty());
        EXPECT_FALSE(QFileInfo::exists(engine.m_strRunDir)) << "the remaining start steps are skipped";
        EXPECT_TRUE(engine.m_keepNames.empty());
        // The old tree keeps its client, so the next start runs in update mode and tries again.
        EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "old client");
        // Without a marker start.ini is not written; with one it names the complete new folder.
        EXPECT_EQ(QFileInfo::exists(Root() + "/start.ini"), !c.bNewFolderBlocked);
    }
}

// The real updater, started in an old-layout tree, converts it, starts its copy in the new
// folder and ends; the copy removes the old updater folder.
TEST_F(ConversionTest, RealUpdaterConvertsTheTreeAndHandsOverToItsCopy)
{
    const QByteArray home = QFile::encodeName(m_tmp.path() + "/home");
    EnvironmentGuard environment({{"HOME", home},
                                  {"XDG_CONFIG_HOME", home + "/.config"},
                                  {"XDG_DATA_HOME", home + "/.local/share"},
                                  {"XDG_DESKTOP_DIR", home + "/Desktop"}});
    QDir().mkpath(QString::fromLocal8Bit(home + "/Desktop"));
    WriteFile(Root() + "/TLClient.exe", "old client");
    WriteFile(Root() + "/a.txt", "a");
    WriteFile(Root() + "/x/y.dat", "y");
    WriteFile(Root() + "/updateNew.ini", "[url]\naddr=http://127.0.0.1:9\nid=1\n");
    ImageStopper stopper(NewUpdater());

    int exitCode = -1;
    {
        testsupport::RunningCopy updater(testsupport::UpdaterBinary(), Root() + "/RUZuroRuzazaDir",
                                         "RUZuroRuzaza.exe");
        ASSERT_TRUE(updater.Started());
        ASSERT_TRUE(updater.WaitForExit(60000, &exitCode));
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFile(NewDir() + "/x/y.dat"), "y");
    EXPECT_TRUE(QFileInfo::exists(NewDir() + "/IsNewDirConstructure.ini"));
    EXPECT_EQ(ReadFile(Root() + "/TLClientRemain.exe"), "old client");
    EXPECT_TRUE(WaitUntil([this] { return UpdatersRunningFrom(NewUpdaterFolder()) == 1; }, kProcessWaitMs));
    EXPECT_TRUE(WaitUntil([this] { return !QFileInfo::exists(Root() + "/RUZuroRuzazaDir"); }, kProcessWaitMs));
    EXPECT_EQ(UpdatersRunningFrom(NewUpdaterFolder()), 1) << "the copy keeps running";
}

// The conversion keeps one layout startable at every instant: with a launcher in the tree the
// root's TLClient.exe becomes the launcher only after start.ini names the complete new folder,
// and the old client program is kept first.
TEST_F(ConversionTest, TheLauncherTakesTheOldClientsPlaceOnceStartIniNamesTheNewFolder)
{
    LayOutOldTree();
    WriteFile(Root() + "/Start.exe", "launcher");
    WriteFile(Root() + "/trader.ini", "[account]\r\nlast=8801\r\n");
    ImageStopper stopper(NewUpdater());

    CTalvoUpdateImp engine;
    ASSERT_EQ(Convert(engine), 1) << m_log.Dump();
    CIniReader start;
    ASSERT_TRUE(start.Load(Root() + "/start.ini"));
    EXPECT_EQ(start.Value("path", "ver"), "TLClient_NewDirConstructure");
    EXPECT_EQ(start.Value("path", "name"), "TLClient.exe");
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher");
    EXPECT_EQ(ReadFile(Root() + "/TLClientRemain.exe"), "old client");
    EXPECT_EQ(ReadFile(NewDir() + "/TLClient.exe"), "old client");
    EXPECT_EQ(ReadFile(NewDir() + "/trader.ini"), "[account]\r\nlast=8801\r\n");
    EXPECT_TRUE(QFileInfo::exists(NewDir() + "/IsNewDirConstructure.ini"));
    EXPECT_TRUE(QFileInfo::exists(Root() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe"))
        << "the old updater folder goes only when the new updater runs";
    EXPECT_EQ(ListFilesBelow(Root()).filter("_tmp"), QStringList());
}

// An updater of the old layout started after start.ini named the converted folder (a conversion
// stopped after that point) converts nothing again: it completes the last steps and hands over
// to the converted folder's updater.
TEST_F(ConversionTest, AnOldLayoutUpdaterHandsOverToTheFolderStartIniNames)
{
    LayOutOldTree();
    WriteFile(Root() + "/Start.exe", "launcher");
    for (const char* file : {"/TLClient.exe", "/Start.exe"})
        WriteFile(NewDir() + file, ReadFile(Root() + file));
    ASSERT_TRUE(CopyExecutable(testsupport::SleeperBinary(), NewUpdater()));
    WriteFile(NewDir() + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
    WriteFile(Root() + "/start.ini", "[path]\r\nver=TLClient_NewDirConstructure\r\nname=TLClient.exe\r\n");
    ImageStopper stopper(NewUpdater());

    CTalvoUpdateImp engine;
    ASSERT_EQ(Convert(engine), 1) << m_log.Dump();
    EXPECT_TRUE(WaitUntil([this] { return UpdatersRunningFrom(NewUpdaterFolder()) == 1; }, kProcessWaitMs));
    EXPECT_FALSE(QFileInfo::exists(Backup())) << "nothing is copied again";
    EXPECT_FALSE(QFileInfo::exists(NewDir() + "_old"));
    EXPECT_EQ(ReadFile(Root() + "/TLClient.exe"), "launcher");
    EXPECT_EQ(ReadFile(Root() + "/TLClientRemain.exe"), "old client");
    EXPECT_TRUE(m_log.Has(3, "CreateNewDirConstructure the tree is converted, [" + NewDir().toUtf8() + "] takes over"));
}
