// Update runs ended at every one of their file-system changes (a whole update, a self-update and
// the conversion of an old-layout tree, each on a small release against the nginx update
// server). After each kill the launcher must start a complete version that holds the user's
// files, and a second run must end with the new version.
//
// Built twice: killsweep_test kills through the Linux preload library, which sees every system
// call; killsweep_hook_test (TALVO_KILL_BY_HOOK) through the platform layer's kill point, the same
// sweep on the Linux and the Windows build. On Windows the tree holds copies of the headless
// updater, and the launcher is not run: the check follows start.ini as the launcher does.
#include "engine/killsweep.h"

#include "common/testsupport.h"
#include "common/updateserver.h"
#include "companions/updaterswap.h"
#include "platform/privateprofile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

using killsweep::FileMap;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Every kStride-th point is swept (TALVO_KILL_STRIDE=N sets another stride). On Windows, where
// each run costs a few process starts under Wine, every other point, and every point near a
// change of start.ini or of the updater's files: the switch and the self-update's swap.
#if defined(_WIN32)
constexpr int kChainTimeoutMs = 30000;
constexpr long kStride = 2;
constexpr long kNeighbourhood = 2;
const QByteArray kLauncher = "launcher: starts the client folder that start.ini names\r\n";

QByteArray Client(const char* version)
{
    return QByteArray("client ") + version + "\r\n";
}

// The headless updater with its version after the program's end, where the loader ignores it.
QByteArray Updater(const char* version)
{
    static const QByteArray program = ReadFile(QStringLiteral(TALVO_HEADLESS_UPDATER_PATH));
    return program + "\r\n# updater " + version + "\r\n";
}
#else
constexpr int kChainTimeoutMs = 60000;
constexpr long kStride = 1;
constexpr long kNeighbourhood = 0;
const QByteArray kLauncher = "#!/bin/sh\n# launcher: starts the client folder that start.ini names\n"
                             "root=$(dirname \"$0\")\n"
                             "ver=$(sed -n 's/^ver=//p' \"$root/start.ini\" | tr -d '\\r' | head -n 1)\n"
                             "[ -n \"$ver\" ] || exit 1\nexec \"$root/$ver/TLClient.exe\"\n";

QByteArray Client(const char* version)
{
    return QByteArray("#!/bin/sh\necho client ") + version + "\n";
}

QByteArray Updater(const char* version)
{
    return QByteArray("#!/bin/sh\n# updater ") + version + "\nexec '" + TALVO_HEADLESS_UPDATER_PATH +
           "' --as \"$0\" \"$@\"\n";
}
#endif
const QByteArray kUpdater19Manifest = "[files]\r\nversion=1.9\r\ncount=1\r\n[file.1]\r\nname=RUZuroRuzaza.exe\r\nversion=1.9\r\n";
const QByteArray kLocalManifest = "[files]\r\nversion=1.0\r\ncount=2\r\n[file.1]\r\nname=mirabo_core.zip\r\nversion=1\r\n"
                                  "[file.2]\r\nname=mirabo_plugins.zip\r\nversion=1\r\n";
const FileMap kUserFiles = {
    {"trader.ini", "[account]\r\nlast=8801\r\n"},
    {"talvodb.dat", QByteArray(3000, '\x42')},
    {"style/blue.qss", "QWidget { color: blue; }"},
};

// What the root launcher starts, as its output says ("client 1.0"); on Windows what it would
// start: the client of the folder start.ini names, or the client itself in an old-layout root.
QByteArray StartedClient(const QString& root)
{
#if defined(_WIN32)
    const QByteArray atRoot = ReadFile(root + "/TLClient.exe");
    if (atRoot != kLauncher)
        return atRoot.trimmed();
    CIniReader start;
    start.Load(root + "/start.ini");
    const QString version = start.Value("path", "ver");
    return version.isEmpty() ? QByteArray() : ReadFile(root + "/" + version + "/TLClient.exe").trimmed();
#else
    return killsweep::OutputOf(root + "/TLClient.exe");
#endif
}

// The kill points a sweep looks at: every stride-th one, and those near a change of start.ini
// or of the updater's files in the counted run's trace ("N path" lines).
std::vector<long> PointsToSweep(long nPoints, long stride, const QByteArray& trace)
{
    std::set<long> points;
    for (long point = 1; point <= nPoints; point += std::max(1L, stride))
        points.insert(point);
    for (const QByteArray& line : trace.split('\n')) {
        const int space = line.indexOf(' ');
        const QByteArray path = line.mid(space + 1);
        if (space <= 0 || !(path.endsWith("/start.ini") || path.contains("/RUZuroRuzaza.exe") ||
                            path.endsWith("/RUZuroRuzaza_Old.exe")))
            continue;
        const long point = line.left(space).toLong();
        for (long near = point - kNeighbourhood; near <= point + kNeighbourhood; ++near)
            if (near >= 1 && near <= nPoints)
                points.insert(near);
    }
    return std::vector<long>(points.begin(), points.end());
}

bool WriteExecutable(const QString& path, const QByteArray& content)
{
    return WriteFile(path, content) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup);
}

FileMap Merged(FileMap files, const FileMap& more)
{
    for (const auto& file : more)
        files[file.first] = file.second;
    return files;
}

QByteArray ManifestEntry(int number, const QByteArray& name, const QByteArray& url, const QByteArray& version,
                         const QString& package)
{
    const QByteArray bytes = ReadFile(package);
    return "[file." + QByteArray::number(number) + "]\r\nname=" + name + "\r\nurl=" + url +
           "\r\nMD5=" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() +
           "\r\nsize=" + QByteArray::number(bytes.size()) + "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=" +
           version + "\r\n";
}

// The last lines the updater logged below root, for the note of a run that failed.
QString LogTail(const QString& root)
{
    QByteArray log;
    for (const QFileInfo& file : QDir(root + "/DownUpdateLog").entryInfoList(QDir::Files, QDir::Name))
        log += ReadFile(file.filePath());
    const QList<QByteArray> lines = log.trimmed().split('\n');
    return QString::fromUtf8(lines.mid(std::max(0, lines.size() - 12)).join("\n        "));
}

struct Tally
{
    long nPoints = 0;
    int nUnstartable = 0;
    int nFailedReruns = 0;
    int nLostUserFiles = 0;
    QStringList notes;
};

// One kind of run: how its tree looks, how it is started, what a tree stopped half-way and a
// tree after a second run must hold.
struct Scenario
{
    const char* name;
    std::function<void(const QString& root)> layOut;
    std::function<QString(const QString& root, QStringList* arguments)> firstStart;
    std::function<void(const QString& root, long point, Tally& tally)> checkStopped;
    std::function<QString(const QString& root, QStringList* arguments)> secondStart;
    std::function<QStringList(const QString& root)> finalDifferences;
};

class KillSweepTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Started()); }

    QString Template() const { return m_tmp.path() + "/template"; }
    QString Work() const { return m_tmp.path() + "/work"; }
    QString Root() const { return Work() + "/Mirabo"; }
    QString Counter() const { return m_tmp.path() + "/counter"; }
    QString Trace() const { return m_tmp.path() + "/trace"; }
#if defined(_WIN32)
    QString ChainMark() const { return Work(); } // the chain: the programs below the tree
#else
    QString ChainMark() const { return m_tmp.path() + "/chain.lock"; }
#endif

    QByteArray UpdateNew() const
    {
        return "[url]\r\naddr=" + QByteArray::fromStdString(m_server.Address()) + "\r\nid=42\r\n";
    }

    // The installed client 1.0 in the new layout.
    FileMap Version10() const
    {
        return Merged(kUserFiles, {{"TLClient.exe", Client("1.0")},
                                   {"Start.exe", kLauncher},
                                   {"productNew.ini", kLocalManifest},
                                   {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
                                   {"updateNew.ini", UpdateNew()},
                                   {"mirabo_plugins/quote.dll", "quote plugin 1"},
                                   {"RUZuroRuzazaDir/RUZuroRuzaza.exe", Updater("1.9")},
                                   {"RUZuroRuzazaDir/selfupdate.ini", kUpdater19Manifest}});
    }

    void LayOutNewLayout(const QString& root) const
    {
        for (const auto& file : Version10())
            WriteExecutable(root + "/1.0/" + file.first, file.second);
        WriteExecutable(root + "/TLClient.exe", kLauncher);
        WriteExecutable(root + "/Start.exe", kLauncher);
        WriteFile(root + "/start.ini", "[path]\r\nver=1.0\r\nname=TLClient.exe\r\n");
    }

    QString LaunchedFolder(const QString& root) const
    {
        CIniReader start;
        start.Load(root + "/start.ini");
        return root + "/" + start.Value("path", "ver");
    }

    QProcessEnvironment Environment(long killAt) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = Work() + "/home";
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
        for (const QString& name : m_extraEnvironment.keys())
            environment.insert(name, m_extraEnvironment.value(name));
#if defined(TALVO_KILL_BY_HOOK)
        environment.insert("TALVO_KILLHOOK_TREE", Work());
        environment.insert("TALVO_KILLHOOK_COUNTER", Counter());
        environment.insert("TALVO_KILLHOOK_AT", QString::number(std::max(0L, killAt)));
        if (killAt == 0)
            environment.insert("TALVO_KILLHOOK_TRACE", Trace());
#else
        if (killAt >= 0) {
            environment.insert("LD_PRELOAD", TALVO_KILLPOINT_PATH);
            environment.insert("TALVO_KILL_TREE", Work());
            environment.insert("TALVO_KILL_COUNTER", Counter());
            environment.insert("TALVO_KILL_AT", QString::number(killAt));
        }
#endif
        return environment;
    }

    long Count() const
    {
        const QByteArray bytes = ReadFile(Counter());
        long count = 0;
        if (bytes.size() >= static_cast<int>(sizeof count))
            memcpy(&count, bytes.constData(), sizeof count);
        return count;
    }

    killsweep::ChainEnd Start(const std::function<QString(const QString&, QStringList*)>& start, long killAt)
    {
        WriteFile(Counter(), QByteArray(sizeof(long), '\0'));
        QStringList arguments;
        const QString program = start(Root(), &arguments);
        return killsweep::RunChain(program, arguments, Environment(killAt), ChainMark(), kChainTimeoutMs);
    }

    // Checks the started version: the launcher's output names one of expected's versions, the
    // folder it starts holds that version's files and the user's files.
    void CheckLaunch(const QString& root, const std::map<QByteArray, FileMap>& expected, const QString& folder,
                     long point, Tally& tally) const
    {
        const QByteArray started = StartedClient(root);
        const auto version = expected.find(started);
        if (version == expected.end()) {
            ++tally.nUnstartable;
            tally.notes << QString("kill %1: the launcher started [%2]").arg(point).arg(QString::fromUtf8(started));
            return;
        }
        const QStringList missing = killsweep::Differences(folder, version->second);
        if (!missing.isEmpty()) {
            ++tally.nUnstartable;
            tally.notes << QString("kill %1: [%2] lacks %3").arg(point).arg(folder, missing.join(", "));
        }
        tally.nLostUserFiles += killsweep::Differences(folder, kUserFiles).size();
    }

    Tally Sweep(const Scenario& scenario)
    {
        scenario.layOut(Template() + "/Mirabo");
        Tally tally;
        EXPECT_TRUE(killsweep::CopyTree(Template(), Work()));
        const killsweep::ChainEnd counted = Start(scenario.firstStart, 0);
        EXPECT_TRUE(counted.bChainEnded);
        tally.nPoints = Count();
        EXPECT_EQ(scenario.finalDifferences(Root()), QStringList()) << "the run without a kill";
        const long stride = qEnvironmentVariableIsSet("TALVO_KILL_STRIDE") ? qEnvironmentVariableIntValue("TALVO_KILL_STRIDE") : kStride;
        std::vector<long> points = PointsToSweep(tally.nPoints, stride, ReadFile(Trace()));
        // TALVO_KILL_ONLY=N looks at one kill point and keeps its tree for a look.
        const long only = qEnvironmentVariableIntValue("TALVO_KILL_ONLY");
        if (only > 0) {
            m_tmp.setAutoRemove(false);
            std::cout << "tree kept in " << m_tmp.path().toStdString() << std::endl;
            points = {only};
        }
        for (const long point : points) {
            EXPECT_TRUE(killsweep::CopyTree(Template(), Work())) << "before kill " << point;
            const killsweep::ChainEnd stopped = Start(scenario.firstStart, point);
            if (!stopped.bChainEnded)
                tally.notes << QString("kill %1: the run did not end (%2)").arg(point).arg(stopped.strStory);
            scenario.checkStopped(Root(), point, tally);
            if (only > 0)
                killsweep::CopyTree(Work(), m_tmp.path() + "/stopped");
            const killsweep::ChainEnd second = Start(scenario.secondStart, -1);
            const QStringList differences = scenario.finalDifferences(Root());
            if (!second.bChainEnded || !differences.isEmpty()) {
                ++tally.nFailedReruns;
                tally.notes << QString("kill %1: the second run (exit %2%3) left %4")
                                   .arg(point)
                                   .arg(second.nExitCode)
                                   .arg(second.bChainEnded ? QString() : ", " + second.strStory)
                                   .arg(differences.join(", "));
                if (tally.nFailedReruns == 1)
                    tally.notes << "    its log ends: " + LogTail(Root());
            }
        }
        std::cout << "[ sweep    ] " << scenario.name << ": " << tally.nPoints << " kill points, "
                  << points.size() << " swept, "
                  << tally.nUnstartable << " trees that do not start, " << tally.nFailedReruns
                  << " second runs that fail, " << tally.nLostUserFiles << " user files lost" << std::endl;
        for (const QString& note : tally.notes.mid(0, 20))
            std::cout << "    " << note.toStdString() << std::endl;
        return tally;
    }

    void ExpectClean(const Tally& tally) const
    {
        EXPECT_GT(tally.nPoints, 10);
        EXPECT_EQ(tally.nUnstartable, 0);
        EXPECT_EQ(tally.nFailedReruns, 0);
        EXPECT_EQ(tally.nLostUserFiles, 0);
    }

    void SweepSelfUpdate(const char* name);

    QTemporaryDir m_tmp;
    testsupport::UpdateServer m_server;
    QProcessEnvironment m_extraEnvironment; // for the runs with the kill point
};

} // namespace

TEST_F(KillSweepTest, UpdateToANewVersion)
{
    // Release 2.0: the core package changed (and brings a style file of its own), the plugins did
    // not; the release ships no updater folder, so the running updater is carried over.
    const QString release = m_server.Tree() + "/release/2.0";
    ASSERT_TRUE(testsupport::MakeZip(release + "/mirabo_core.zip", {{"TLClient.exe", Client("2.0"), 0100755},
                                                                    {"Start.exe", kLauncher, 0100755},
                                                                    {"style/new.qss", "QWidget { color: red; }"},
                                                                    {"config/default.ini", "[view]\r\ntheme=new\r\n"}}));
    ASSERT_TRUE(testsupport::MakeZip(release + "/mirabo_plugins.zip", {{"mirabo_plugins/quote.dll", "quote plugin 1"}}));
    const QByteArray manifest = "[files]\r\nversion=2.0\r\ncount=2\r\n" +
                                ManifestEntry(1, "mirabo_core.zip", "/release/2.0/mirabo_core.zip", "2",
                                              release + "/mirabo_core.zip") +
                                ManifestEntry(2, "mirabo_plugins.zip", "/release/2.0/mirabo_plugins.zip", "1",
                                              release + "/mirabo_plugins.zip");
    m_server.SetManifest("42", 0, manifest);
    m_server.SetManifest("42", 1, kUpdater19Manifest);

    const FileMap version10 = Version10();
    const FileMap version20 = Merged(version10, {{"TLClient.exe", Client("2.0")},
                                                 {"productNew.ini", manifest},
                                                 {"style/new.qss", "QWidget { color: red; }"},
                                                 {"config/default.ini", "[view]\r\ntheme=new\r\n"}});
    const auto forced = [](const QString& root, QStringList* arguments) {
        CIniReader start;
        start.Load(root + "/start.ini");
        const QString updaterFolder = root + "/" + start.Value("path", "ver") + "/RUZuroRuzazaDir";
        *arguments = QStringList{updaterFolder, "0", "1"};
        return updaterFolder + "/RUZuroRuzaza.exe";
    };
    const Scenario scenario{
        "update 1.0 -> 2.0",
        [this](const QString& root) { LayOutNewLayout(root); },
        forced,
        [&](const QString& root, long point, Tally& tally) {
            CheckLaunch(root, {{"client 1.0", version10}, {"client 2.0", version20}}, LaunchedFolder(root), point,
                        tally);
        },
        forced,
        [&](const QString& root) {
            // A forced update of a tree that runs 2.0 installs 2.0 once more, beside the running
            // folder ("new2.0"): whichever folder start.ini names must hold the whole version.
            const QString launched = LaunchedFolder(root);
            QStringList differences = killsweep::Differences(launched, version20);
            if (launched != root + "/2.0" && launched != root + "/new2.0")
                differences << "start.ini";
            for (const QFileInfo& entry : QDir(root).entryInfoList(QDir::Files))
                if (entry.fileName().endsWith("_tmp") || entry.fileName().endsWith("_bak"))
                    differences << entry.fileName();
            if (StartedClient(root) != "client 2.0")
                differences << "TLClient.exe";
            return differences;
        }};
    ExpectClean(Sweep(scenario));
}

void KillSweepTest::SweepSelfUpdate(const char* name)
{
    const QString package = m_server.Tree() + "/updater/2.0/updater.zip";
    ASSERT_TRUE(testsupport::MakeZip(package, {{"RUZuroRuzaza.exe", Updater("2.0"), 0100755}}));
    const QByteArray updaterManifest = "[files]\r\nversion=2.0\r\ncount=1\r\n" +
                                       ManifestEntry(1, "RUZuroRuzaza.exe", "/updater/2.0/updater.zip", "2.0", package);
    m_server.SetManifest("42", 1, updaterManifest);
    m_server.SetManifest("42", 0, "[files]\r\nversion=1.0\r\ncount=0\r\n");

    const QString updaterFile = "RUZuroRuzazaDir/RUZuroRuzaza.exe";
    FileMap version10 = Version10();
    version10.erase("RUZuroRuzazaDir/selfupdate.ini");
    const auto forced = [](const QString& root, QStringList* arguments) {
        *arguments = QStringList{root + "/1.0/RUZuroRuzazaDir", "0", "1"};
        return root + "/1.0/RUZuroRuzazaDir/RUZuroRuzaza.exe";
    };
    const Scenario scenario{
        name,
        [this](const QString& root) { LayOutNewLayout(root); },
        forced,
        [&](const QString& root, long point, Tally& tally) {
            // Either updater is a complete one once the launcher has started: it finishes a swap
            // stopped between its two renames, before the client it starts can start the updater.
            const QString updater = root + "/1.0/" + updaterFile;
            if (!QFileInfo::exists(updater)) {
                tally.notes << QString("kill %1: the swap was stopped half-way, the launcher finishes it").arg(point);
                updaterswap::FinishStoppedSwap(root + "/1.0/RUZuroRuzazaDir");
            }
            const QByteArray content = ReadFile(updater);
            if ((content != Updater("1.9") && content != Updater("2.0")) || !QFileInfo(updater).isExecutable()) {
                ++tally.nUnstartable;
                tally.notes << QString("kill %1: the updater folder has no working updater").arg(point);
            }
            FileMap withoutUpdater = version10;
            withoutUpdater.erase(updaterFile);
            CheckLaunch(root, {{"client 1.0", withoutUpdater}}, root + "/1.0", point, tally);
        },
        forced,
        [&](const QString& root) {
            FileMap updated = version10;
            updated[updaterFile] = Updater("2.0");
            updated["RUZuroRuzazaDir/selfupdate.ini"] = updaterManifest;
            QStringList differences = killsweep::Differences(root + "/1.0", updated);
            for (const QFileInfo& entry : QDir(root + "/1.0/RUZuroRuzazaDir").entryInfoList(QDir::Files))
                if (entry.fileName().endsWith("_bak") || entry.fileName().endsWith("_tmp"))
                    differences << entry.fileName();
            if (StartedClient(root) != "client 1.0")
                differences << "TLClient.exe";
            return differences;
        }};
    ExpectClean(Sweep(scenario));
}

TEST_F(KillSweepTest, SelfUpdateOfTheUpdater)
{
    SweepSelfUpdate("self-update 1.9 -> 2.0");
}

#if !defined(TALVO_KILL_BY_HOOK)
// As on Windows, which refuses to replace the file of a running program: the running updater is
// renamed aside and the new one renamed in, and a kill between the two leaves no RUZuroRuzaza.exe
// until the launcher finishes the swap.
TEST_F(KillSweepTest, SelfUpdateWhereTheRunningFileIsRenamedAside)
{
    m_extraEnvironment.insert("TALVO_REFUSE_REPLACE", "RUZuroRuzaza.exe");
    SweepSelfUpdate("self-update 1.9 -> 2.0, the running file renamed aside");
}
#endif

TEST_F(KillSweepTest, ConversionOfAnOldLayoutTree)
{
    const FileMap oldTree = Merged(kUserFiles, {{"TLClient.exe", Client("1.0")},
                                                {"Start.exe", kLauncher},
                                                {"productNew.ini", kLocalManifest},
                                                {"updateNew.ini", UpdateNew()},
                                                {"RUZuroRuzazaDir/RUZuroRuzaza.exe", Updater("1.9")},
                                                {"RUZuroRuzazaDir/selfupdate.ini", kUpdater19Manifest}});
    FileMap converted = oldTree;
    converted["IsNewDirConstructure.ini"] = "[Structure]\r\nval=isNewDirStructure\r\n";
    const QString newFolder = "TLClient_NewDirConstructure";
    const auto updaterOfTheTree = [newFolder](const QString& root, QStringList* arguments) {
        arguments->clear();
        const QString oldUpdater = root + "/RUZuroRuzazaDir/RUZuroRuzaza.exe";
        return QFileInfo::exists(oldUpdater) ? oldUpdater : root + "/" + newFolder + "/RUZuroRuzazaDir/RUZuroRuzaza.exe";
    };
    const Scenario scenario{
        "conversion to the new layout",
        [&](const QString& root) {
            for (const auto& file : oldTree)
                WriteExecutable(root + "/" + file.first, file.second);
        },
        updaterOfTheTree,
        [&](const QString& root, long point, Tally& tally) {
            if (ReadFile(root + "/TLClient.exe") == kLauncher)
                CheckLaunch(root, {{"client 1.0", converted}}, LaunchedFolder(root), point, tally);
            else
                CheckLaunch(root, {{"client 1.0", oldTree}}, root, point, tally);
        },
        updaterOfTheTree,
        [&](const QString& root) {
            QStringList differences = killsweep::Differences(root + "/" + newFolder, converted);
            if (LaunchedFolder(root) != root + "/" + newFolder)
                differences << "start.ini";
            if (ReadFile(root + "/TLClient.exe") != kLauncher || StartedClient(root) != "client 1.0")
                differences << "TLClient.exe";
            if (QFileInfo::exists(root + "/RUZuroRuzazaDir"))
                differences << "RUZuroRuzazaDir";
            if (ReadFile(root + "/TLClientRemain.exe") != Client("1.0"))
                differences << "TLClientRemain.exe";
            return differences;
        }};
    ExpectClean(Sweep(scenario));
}

// Where the file of the running updater cannot be replaced (the kill point refuses renames onto
// it, as Windows does for a running program), the swap renames the running file to the
// previous updater's name first and puts the new one in its place. Only the preload library
// refuses on Linux; Windows refuses by itself.
#if !defined(TALVO_KILL_BY_HOOK) || defined(_WIN32)
TEST_F(KillSweepTest, SelfUpdateWhereTheRunningFileCannotBeReplaced)
{
    const QString package = m_server.Tree() + "/updater/2.0/updater.zip";
    ASSERT_TRUE(testsupport::MakeZip(package, {{"RUZuroRuzaza.exe", Updater("2.0"), 0100755}}));
    const QByteArray updaterManifest = "[files]\r\nversion=2.0\r\ncount=1\r\n" +
                                       ManifestEntry(1, "RUZuroRuzaza.exe", "/updater/2.0/updater.zip", "2.0", package);
    m_server.SetManifest("42", 1, updaterManifest);
    m_server.SetManifest("42", 0, "[files]\r\nversion=1.0\r\ncount=0\r\n");
    LayOutNewLayout(Root());
    m_extraEnvironment.insert("TALVO_REFUSE_REPLACE", "RUZuroRuzaza.exe");

    const QString updater = Root() + "/1.0/RUZuroRuzazaDir";
    const killsweep::ChainEnd end = Start(
        [&](const QString&, QStringList* arguments) {
            *arguments = QStringList{updater, "0", "1"};
            return updater + "/RUZuroRuzaza.exe";
        },
        0);
    EXPECT_TRUE(end.bChainEnded);
    EXPECT_EQ(ReadFile(updater + "/RUZuroRuzaza.exe"), Updater("2.0"));
    EXPECT_TRUE(QFileInfo(updater + "/RUZuroRuzaza.exe").isExecutable());
    EXPECT_EQ(ReadFile(updater + "/RUZuroRuzaza_Old.exe"), Updater("1.9"));
    EXPECT_EQ(ReadFile(updater + "/selfupdate.ini"), updaterManifest);
    QByteArray log;
    for (const QFileInfo& file : QDir(Root() + "/DownUpdateLog").entryInfoList(QDir::Files))
        log += ReadFile(file.filePath());
    EXPECT_TRUE(log.contains("could not be replaced in place, it was renamed to [")) << log.constData();
}
#endif
