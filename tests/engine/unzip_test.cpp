/*
 * Drives the engine's UnZipFile step alone, on a temporary run folder instead of a downloaded
 * release. AddPackage queues an entry and writes its archive into the run folder, where UnZipFile
 * looks for it by the last part of the url; the content then lands in unzipTmp below it. The tests
 * compare the return value, the files left in that folder and the log. The current directory is
 * shared by the whole process, so two tests also check that it is put back.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/rawzip.h"
#include "common/testsupport.h"
#include "platform/fakedriveinfo.h"
#include "support/talvozipper.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ListFilesBelow;
using testsupport::MakeZip;
using testsupport::WriteFile;

namespace {

class UnZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Log, zipper and run folder are set directly on the engine, so the step runs without
        // InitUpdate, a check or a download before it.
        m_engine.m_pLog = m_log.Log();
        m_engine.m_pZipper = new CTalvoZipper;
        m_engine.m_strRunDir = m_tmp.path() + "/20240305090507";
        QDir().mkpath(m_engine.m_strRunDir);
    }
    void TearDown() override
    {
        // The fixture owns the entries; m_updateFiles holds the same pointers, so the engine must
        // not work on its list after this loop.
        for (FileEntry* entry : m_entries)
            delete entry;
    }
    // With empty content the entry is queued but no archive is written, which lets a test put its
    // own bytes under that name. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void AddPackage(const QString& url, const std::vector<testsupport::ZipEntry>& content)
    {
        auto* entry = new FileEntry;
        entry->url = url;
        entry->size = 10;
        m_entries.push_back(entry);
        m_engine.m_updateFiles.push_back(entry);
        if (!content.empty()) {
            // The file name is what follows the last slash: "/pkg/one.zip" gives one.zip. For
            // "plugins.zip" lastIndexOf returns -1, so mid(0) keeps the whole name.
            ASSERT_TRUE(MakeZip(m_engine.m_strRunDir + "/" + url.mid(url.lastIndexOf('/') + 1), content));
        }
    }
    QString Staging() const { return m_engine.m_strRunDir + "/unzipTmp"; }

    // Members are destroyed in reverse order, so the engine goes before the log it points to, and
    // the folder is removed last.
    QTemporaryDir m_tmp;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    std::vector<FileEntry*> m_entries;
};

} // namespace

TEST_F(UnZipTest, EmptyListSucceedsWithoutTheZipper)
{
    QSignalSpy progress(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS);
    EXPECT_EQ(m_engine.UnZipFile(), 0);
    EXPECT_TRUE(m_log.Has(4, "UnZipFile start [0]"));
    EXPECT_TRUE(m_log.Has(4, "UnZipFile end"));
    // ASSERT, because at(0) below needs a recorded signal. Even with nothing to unpack, the step
    // reports its 60 once.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 60);
}

TEST_F(UnZipTest, ExtractsEveryPackageOverAnExistingStagingFolder)
{
    // This file must survive: unpacking adds to an existing staging folder and does not empty it
    // first.
    WriteFile(Staging() + "/left-from-before.txt", "kept");
    AddPackage("http://10.0.0.5/pkg/base.zip", {{"base/TLClient.exe", "exe"}});
    AddPackage("plugins.zip", {{"plugins/a.dll", "a"}});
    const QString before = QDir::currentPath();
    EXPECT_EQ(m_engine.UnZipFile(), 0);
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(ListFilesBelow(Staging()), QStringList({"base/TLClient.exe", "left-from-before.txt", "plugins/a.dll"}));
}

TEST_F(UnZipTest, FailingSecondArchiveStopsAndRestoresTheCurrentDirectory)
{
    AddPackage("/pkg/one.zip", {{"one.txt", "1"}});
    // Queued without an archive; the next line supplies a file that is no zip.
    AddPackage("/pkg/two.zip", {});
    WriteFile(m_engine.m_strRunDir + "/two.zip", "not an archive");
    AddPackage("/pkg/three.zip", {{"three.txt", "3"}});
    QSignalSpy progress(&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS);
    const QString before = QDir::currentPath();

    EXPECT_EQ(m_engine.UnZipFile(), -1);
    EXPECT_EQ(QDir::currentPath(), before);
    // The first archive's file stays, as a failure rolls nothing back, and three.txt is missing
    // because the loop ends at the second archive.
    EXPECT_EQ(ListFilesBelow(Staging()), QStringList({"one.txt"}));
    EXPECT_TRUE(m_log.Has(1, ("<error>Extract file fail. unzip file path[" + m_engine.m_strRunDir +
                              "/two.zip] result[1] reason[the archive cannot be opened: Not a zip archive]")
                                 .toLocal8Bit()))
        << m_log.Dump();
    // The 60 is sent only when the whole list has been unpacked.
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(UnZipTest, StagingFolderThatCannotBeEnteredFailsFirst)
{
    // A plain file at this path can be neither created as a folder nor entered, so the step ends
    // before it opens one.zip.
    WriteFile(Staging(), "a file where the staging folder belongs");
    AddPackage("/pkg/one.zip", {{"one.txt", "1"}});
    EXPECT_EQ(m_engine.UnZipFile(), -1);
    const QList<QByteArray> messages = m_log.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], ("<error>Set the unzip working folder fail. Error code: [20]. path[" + Staging() + "]")
                               .toLocal8Bit());
}

TEST_F(UnZipTest, PackageLargerThanTheFreeSpaceFailsBeforeWritingAnything)
{
    AddPackage("/pkg/one.zip", {{"one.txt", "1"}});
    // Each file alone would fit into 7999 bytes, but together they need 8000, one too many. So the
    // archive's total has to be compared before its first file is written.
    AddPackage("/pkg/two.zip", {{"two/a.bin", QByteArray(4000, 'a')}, {"two/b.bin", QByteArray(4000, 'b')}});
    // canonicalFilePath returns an empty string for a path that does not exist, so the folder has
    // to be there before its free space is set.
    QDir().mkpath(Staging());
    FakeDriveInfo drive;
    drive.SetFreeBytes(QFileInfo(Staging()).canonicalFilePath(), 7999);

    EXPECT_EQ(m_engine.UnZipFile(), -1);
    EXPECT_EQ(ListFilesBelow(Staging()), QStringList({"one.txt"})) << "the archive that fits is unpacked";
    EXPECT_FALSE(QFileInfo::exists(Staging() + "/two")) << "nothing of the one that does not";
    EXPECT_TRUE(m_log.Has(1, ("<error>Extract file fail. unzip file path[" + m_engine.m_strRunDir +
                              "/two.zip] result[6] reason[8000 bytes to write, 7999 free]")
                                 .toLocal8Bit()))
        << m_log.Dump();
}

TEST_F(UnZipTest, ArchiveWithAnUnreadableMethodFailsWithItsEntryAndMethodInTheLog)
{
    AddPackage("/pkg/one.zip", {{"one.txt", "1"}});
    AddPackage("/pkg/two.zip", {});
    testsupport::RawZipEntry packed{"two/b.bin", "content"};
    packed.nMethod = 9;
    // Plain text is enough here, since the entry is refused for its method before its data
    // matters.
    packed.data = "deflate64 bytes";
    ASSERT_TRUE(WriteFile(m_engine.m_strRunDir + "/two.zip", testsupport::RawZip({{"two/a.txt", "a"}, packed})));

    EXPECT_EQ(m_engine.UnZipFile(), -1);
    EXPECT_EQ(ListFilesBelow(Staging()), QStringList({"one.txt"}));
    // two/a.txt is readable and comes first, yet it is not written either: the entries are checked
    // before any of them is unpacked.
    EXPECT_FALSE(QFileInfo::exists(Staging() + "/two"));
    // The log shows this path with the platform's separators, so the expected text is converted in
    // the same way.
    const QString archive = QDir::toNativeSeparators(m_engine.m_strRunDir + "/two.zip");
    EXPECT_TRUE(m_log.Has(1, ("<error>Extract file fail. unzip file path[" + archive +
                              "] result[7] reason[entry[two/b.bin]: unsupported compression method Deflate64 (9)]")
                                 .toLocal8Bit()))
        << m_log.Dump();
}
