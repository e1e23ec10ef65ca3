/*
 * Checks the two record files the engine keeps in the installation root: the list of version
 * folders and the list of old files to delete. The fixture builds a root in a temporary folder and
 * sets the engine's log and client folder directly, without initialising an update. The version
 * tests call the recording methods and read the file back, while the deletion tests write a record
 * by hand, process it and look at what is left on disk.
 */
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_strClientDir = m_root + "/TLClient_NewDirConstructure";
        QDir().mkpath(m_engine.m_strClientDir);
    }
    // Sorted, so the tests do not depend on the order of the sections.
    QStringList Versions() const
    {
        CIniReader reader;
        reader.Load(m_root + "/VersionRecord.ini");
        QStringList versions = reader.AllValues();
        versions.sort();
        return versions;
    }

    QTemporaryDir m_tmp;
    // Built from m_tmp's path, so m_tmp has to be declared first.
    QString m_root = m_tmp.path() + "/Mirabo";
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

} // namespace

TEST_F(RecordsTest, VersionFolderIsRecordedOnceAndTheConversionFolderNever)
{
    // Success without a record: the call returns 0 and does not even create the file.
    EXPECT_EQ(m_engine.RecordVersionFolder(m_root + "/TLClient_NewDirConstructure"), 0);
    EXPECT_FALSE(QFile::exists(m_root + "/VersionRecord.ini"));
    EXPECT_EQ(m_engine.RecordVersionFolder(m_root + "/2.0.1"), 0);
    // Recording a known folder again is no error, but must add no second entry.
    EXPECT_EQ(m_engine.RecordVersionFolder(m_root + "/2.0.1"), 0);
    EXPECT_EQ(Versions(), QStringList({"2.0.1"}));
    const QByteArray text = ReadFile(m_root + "/VersionRecord.ini");
    EXPECT_EQ(text.count("Version=2.0.1"), 1);
    EXPECT_TRUE(text.startsWith("[20")) << text.toStdString();
}

TEST_F(RecordsTest, NewVersionIsRecordedBesideEarlierOnes)
{
    WriteFile(m_root + "/VersionRecord.ini", "[2024030590507]\r\nVersion=1.9\r\n");
    // WriteVersionRecord() takes the folder from this member and records its last part only, here
    // "2.0".
    m_engine.m_strNewVersionDir = m_root + "/2.0";
    EXPECT_EQ(m_engine.WriteVersionRecord(), 0);
    EXPECT_EQ(Versions(), QStringList({"1.9", "2.0"}));
}

TEST_F(RecordsTest, UnwritableRecordFails)
{
    // The folder that would hold the record file does not exist, so it cannot be written.
    EXPECT_EQ(m_engine.RecordVersionFolder(m_root + "/no/such/parent/2.0"), -1);
}

TEST_F(RecordsTest, OldLayoutRecordsDeleteAllButTheClientAndStartEntries)
{
    WriteFile(m_root + "/TLClient.exe", "launcher");
    WriteFile(m_root + "/start.ini", "[path]\nver=x\n");
    WriteFile(m_root + "/plugins/a.dll", "old");
    WriteFile(m_root + "/old.dll", "old");
    const QString outside = m_tmp.path() + "/outside";
    WriteFile(outside + "/precious.txt", "must survive");
    QFile::link(outside, m_root + "/link-out");
    // A folder whose path is exactly 1,023 bytes long, and a recorded entry inside it.
    QString cutPoint = m_root;
    // Each pass adds 201 characters until at least 822 are reached, then one last part fills up to
    // 1023. From a root of 30 characters, four passes give 834, and a slash with 188 letters
    // completes it. No part grows beyond 200 letters, which keeps within the usual limit for file
    // names.
    while (cutPoint.size() < 1023 - 201)
        cutPoint += "/" + QString(200, 'd');
    cutPoint += "/" + QString(1023 - cutPoint.size() - 1, 'e');
    ASSERT_EQ(cutPoint.toLocal8Bit().size(), 1023);
    const QString longPath = cutPoint + "/leaf";
    QDir().mkpath(longPath);
    WriteFile(cutPoint + "/sibling.txt", "beside the recorded entry");
    QByteArray record = "[FilePath]\r\n";
    // The path through the link stands before the link itself, so it still leads outside when
    // entries are taken in order.
    const QStringList entries = {m_root + "/", m_root + "/.", "relative/path", m_root + "/TLClient.exe",
                                 m_root + "/start.ini", m_root + "/plugins",
                                 m_root + "/old.dll", outside, m_root + "/link-out/precious.txt",
                                 m_root + "/link-out", longPath};
    for (int i = 0; i < entries.size(); ++i)
        record += QByteArray::number(i) + "=" + entries[i].toLocal8Bit() + "\r\n";
    WriteFile(m_root + "/RecordOldFilePath.ini", record);

    EXPECT_TRUE(m_engine.ProcessOldFileRecords());
    EXPECT_TRUE(QFileInfo(m_engine.m_strClientDir).isDir()) << "the root itself is never deleted";
    EXPECT_TRUE(QFile::exists(m_root + "/TLClient.exe"));
    EXPECT_TRUE(QFile::exists(m_root + "/start.ini"));
    EXPECT_FALSE(QFile::exists(m_root + "/plugins"));
    EXPECT_FALSE(QFile::exists(m_root + "/old.dll"));
    EXPECT_EQ(ReadFile(outside + "/precious.txt"), "must survive");
    // isSymLink() looks at the link and not at its target, which still exists.
    EXPECT_FALSE(QFileInfo(m_root + "/link-out").isSymLink()) << "the link itself is a leftover";
    EXPECT_FALSE(QFile::exists(longPath));
    EXPECT_TRUE(QFile::exists(cutPoint + "/sibling.txt")) << "a path cut at 1,023 bytes would name its folder";
    EXPECT_FALSE(QFile::exists(m_root + "/RecordOldFilePath.ini"));
    EXPECT_TRUE(m_log.Has(3, ("RecordOldFilePath delete file or dir[" + m_root + "/plugins]").toLocal8Bit()));
}

TEST_F(RecordsTest, WithoutRecordNothingHappens)
{
    WriteFile(m_root + "/old.dll", "old");
    EXPECT_TRUE(m_engine.ProcessOldFileRecords());
    EXPECT_TRUE(QFile::exists(m_root + "/old.dll"));
}
