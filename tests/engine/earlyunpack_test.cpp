// Packages unpacked while the next ones download.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "download/httpdownloader.h"
#include "engine/packageunpacker.h"
#include "platform/filechanges.h"
#include "support/talvozipper.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testsupport;

namespace {

constexpr int kSlowPauseMs = 3000;

QByteArray ChunkedHeader()
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
}

QByteArray OneChunk(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

const QByteArray kLastChunk = "0\r\n\r\n";

class EarlyUnpackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_pZipper = new CTalvoZipper;
        m_engine.m_strRunDir = m_tmp.path() + "/20240305090507";
        ASSERT_TRUE(QDir().mkpath(m_engine.m_strRunDir));
        m_engine.m_pDownloader = new CHTTPDownloader(m_log.Log(), nullptr);
        ASSERT_TRUE(m_engine.m_pDownloader->InitSocket());
        m_engine.m_pDownloader->SetTimings({5000, 10});
    }
    void TearDown() override
    {
        for (FileEntry* entry : m_entries)
            delete entry;
    }
    // The package's archive bytes, listed for download from the server at /pkg/<name>.
    QByteArray AddPackage(const QString& name, const std::vector<ZipEntry>& content)
    {
        auto* entry = new FileEntry;
        entry->name = name;
        entry->url = "/pkg/" + name;
        m_entries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
        const QString made = m_tmp.path() + "/made-" + name;
        if (content.empty())
            return "this is no zip archive";
        EXPECT_TRUE(MakeZip(made, content));
        return ReadFile(made);
    }
    void ServeFrom(const ScriptedServer& server) { m_engine.m_strServerAddr = server.Url(""); }
    QString Staging() const { return m_engine.m_strRunDir + "/unzipTmp"; }
    QString RunFile(const QString& name) const { return m_engine.m_strRunDir + "/" + name; }

    QTemporaryDir m_tmp;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    std::vector<FileEntry*> m_entries;
};

ServerScript Serves(const QByteArray& archive)
{
    return {ReadRequest(), Send(ChunkedHeader() + OneChunk(archive) + kLastChunk)};
}

} // namespace

// While the second package's server pauses half-way, the first package is unpacked already.
TEST_F(EarlyUnpackTest, UnpacksAPackageWhileTheNextOneDownloads)
{
    const QByteArray first = AddPackage("a.zip", {{"a/first.txt", "first"}});
    const QByteArray second = AddPackage("b.zip", {{"b/second.txt", "second"}});
    const QByteArray secondBody = OneChunk(second) + kLastChunk;
    const int half = secondBody.size() / 2;
    ScriptedServer server({Serves(first),
                           {ReadRequest(), Send(ChunkedHeader() + secondBody.left(half)), Pause(kSlowPauseMs),
                            Send(secondBody.mid(half))}});
    ASSERT_TRUE(server.Listening());
    ServeFrom(server);

    std::atomic<qint64> secondSizeWhenFirstUnpacked{-1};
    std::thread observer([&] {
        for (int waited = 0; waited < 2 * kSlowPauseMs; waited += 10) {
            if (QFileInfo::exists(Staging() + "/a/first.txt")) {
                secondSizeWhenFirstUnpacked = QFileInfo(RunFile("b.zip")).size();
                return;
            }
            QThread::msleep(10);
        }
    });
    const int downloaded = m_engine.DownloadFiles();
    observer.join();

    EXPECT_EQ(downloaded, 0) << m_log.Dump();
    EXPECT_GE(secondSizeWhenFirstUnpacked, 0) << "the first package was not unpacked during the download";
    EXPECT_LT(secondSizeWhenFirstUnpacked, second.size()) << "the first package was unpacked after the second arrived";
    EXPECT_EQ(m_engine.UnZipFile(), 0) << m_log.Dump();
    EXPECT_EQ(ReadFile(Staging() + "/a/first.txt"), "first");
    EXPECT_EQ(ReadFile(Staging() + "/b/second.txt"), "second");
}

// Unpacked several at once but moved into the staging folder in list order, as after the
// download: a later package's file replaces an earlier one's, folders of one name are merged.
TEST_F(EarlyUnpackTest, ALaterPackagesFileReplacesAnEarlierOnes)
{
    std::vector<ServerScript> scripts;
    for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip"}) {
        const QByteArray big = QByteArray(name) + QByteArray(200000, '.');
        scripts.push_back(Serves(AddPackage(name, {{"same.txt", big},
                                                   {"data/shared.txt", big},
                                                   {QString("data/") + name + ".own", "own"},
                                                   {QString(name) + ".own", "own"}})));
    }
    ScriptedServer server(scripts);
    ASSERT_TRUE(server.Listening());
    ServeFrom(server);

    ASSERT_EQ(m_engine.DownloadFiles(), 0) << m_log.Dump();
    ASSERT_EQ(m_engine.UnZipFile(), 0) << m_log.Dump();
    EXPECT_TRUE(ReadFile(Staging() + "/same.txt").startsWith("d.zip"));
    EXPECT_TRUE(ReadFile(Staging() + "/data/shared.txt").startsWith("d.zip"));
    EXPECT_EQ(QDir(Staging()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"a.zip.own", "b.zip.own", "c.zip.own", "d.zip.own", "data", "same.txt"}));
    EXPECT_EQ(QDir(Staging() + "/data").entryList(QDir::Files).size(), 5);
}

// A failed download fails the step as before and leaves nothing unpacked; the packages fetched
// and checked before it stay in the run folder.
TEST_F(EarlyUnpackTest, AFailedDownloadRemovesWhatWasUnpacked)
{
    const QByteArray first = AddPackage("a.zip", {{"a/first.txt", "first"}});
    AddPackage("b.zip", {{"b/second.txt", "second"}});
    ScriptedServer server({Serves(first), {ReadRequest(), Send(ChunkedHeader() + OneChunk("cut"))}});
    ASSERT_TRUE(server.Listening());
    ServeFrom(server);

    EXPECT_EQ(m_engine.DownloadFiles(), -1);
    EXPECT_FALSE(QFileInfo::exists(Staging()));
    EXPECT_EQ(ReadFile(RunFile("a.zip")), first);
    // Nothing unpacked early is left to the unpacking step: it unpacks the run folder, where the cut
    // package fails.
    EXPECT_EQ(m_engine.UnZipFile(), -1);
}

// An archive that cannot be unpacked fails the unpacking step with its line; the packages after
// it are not unpacked.
TEST_F(EarlyUnpackTest, ABrokenArchiveFailsTheUnpackingStep)
{
    const QByteArray first = AddPackage("a.zip", {{"a/first.txt", "first"}});
    const QByteArray broken = AddPackage("b.zip", {});
    const QByteArray third = AddPackage("c.zip", {{"c/third.txt", "third"}});
    ScriptedServer server({Serves(first), Serves(broken), Serves(third)});
    ASSERT_TRUE(server.Listening());
    ServeFrom(server);

    EXPECT_EQ(m_engine.DownloadFiles(), 0) << m_log.Dump();
    EXPECT_EQ(m_engine.UnZipFile(), -1);
    const std::string brokenPath = QDir::toNativeSeparators(RunFile("b.zip")).toLocal8Bit().toStdString();
    EXPECT_TRUE(m_log.Has(1, QByteArray("<error>Extract file fail. unzip file path[") + brokenPath.c_str() + "]"))
        << m_log.Dump();
    EXPECT_EQ(ReadFile(Staging() + "/a/first.txt"), "first");
    EXPECT_FALSE(QFileInfo::exists(Staging() + "/c"));
}

// Packages started at once into a staging folder not made yet: each is unpacked into its own
// folder there and moved in, however their threads meet at the missing staging folder.
TEST(PackageUnpacker, PackagesStartedAtOnceIntoAMissingStagingFolderAllArrive)
{
    QTemporaryDir tmp;
    const std::vector<QString> names = {"a", "b", "c"};
    std::vector<FileEntry> entries(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        entries[i].name = names[i];
    for (int round = 0; round < 30; ++round) {
        const QString staging = tmp.path() + "/" + QString::number(round) + "/unzipTmp";
        CPackageUnpacker unpacker(
            staging,
            [](const FileEntry& entry, const QString& folder) {
                return platform::MakeFolders(folder) && WriteFile(folder + "/" + entry.name + ".txt", entry.name.toUtf8());
            },
            [](const FileEntry&) {});
        for (const FileEntry& entry : entries)
            unpacker.Add(entry);
        ASSERT_TRUE(unpacker.Finish()) << "round " << round;
        for (const QString& name : names)
            EXPECT_EQ(ReadFile(staging + "/" + name + ".txt"), name.toUtf8()) << "round " << round;
    }
}
