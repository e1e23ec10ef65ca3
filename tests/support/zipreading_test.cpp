// Archives as other writers make them, written byte by byte: streaming writers' data
// descriptors, entries whose central directory does not match their data, methods and
// encryption the extractor cannot read, and what a failed extraction leaves behind.
#include "support/talvozipper.h"

#include "common/rawzip.h"
#include "common/testsupport.h"
#include "common/zipextraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ZipReadingTest : public ZipExtractionTest
{
protected:
    int Extract(const std::vector<RawZipEntry>& entries)
    {
        EXPECT_TRUE(WriteFile(m_zip, RawZip(entries)));
        return ExtractArchive();
    }
    QStringList Entries() const
    {
        return QDir(m_dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// As libarchive (bsdtar, Windows' tar.exe) writes entries: CRC and compressed size 0 in the
// local header, the uncompressed size given, all three in a data descriptor after the data.
RawZipEntry Streamed(const QByteArray& name, const QByteArray& content)
{
    RawZipEntry entry{name, content};
    entry.nFlags = kDataDescriptor;
    entry.bLocalUncompressedSize = true;
    return entry;
}

} // namespace

TEST_F(ZipReadingTest, DataDescriptorsWithZeroLocalSizesAreRead)
{
    ASSERT_EQ(Extract({Streamed("dir/a.txt", "first file"), Streamed("b.bin", QByteArray(70000, 'b')),
                       Streamed("empty.txt", "")}),
              CTalvoZipper::Ok)
        << m_zipper.FailureReason().toStdString();
    EXPECT_EQ(ReadFile(m_dest + "/dir/a.txt"), "first file");
    RawZipEntry zeroSizes = Streamed("c.txt", "all zero in the local header");
    zeroSizes.bLocalUncompressedSize = false;
    ASSERT_EQ(Extract({zeroSizes}), CTalvoZipper::Ok) << m_zipper.FailureReason().toStdString();
    EXPECT_EQ(ReadFile(m_dest + "/c.txt"), "all zero in the local header");
    EXPECT_EQ(ReadFile(m_dest + "/b.bin"), QByteArray(70000, 'b'));
    EXPECT_TRUE(QFileInfo(m_dest + "/empty.txt").isFile());
    EXPECT_TRUE(m_zipper.FailureReason().isEmpty());
}

TEST_F(ZipReadingTest, DataThatDiffersFromTheCentralDirectoryFailsAndTakesBackWhatWasWritten)
{
    ASSERT_TRUE(WriteFile(m_dest + "/earlier.txt", "from an earlier archive"));
    RawZipEntry wrongCrc = Streamed("late/wrong-crc.txt", "data");
    wrongCrc.nCentralCrc = Crc32("other");
    RawZipEntry shorter{"late/shorter.txt", "data"};
    shorter.nCentralSize = 3;
    RawZipEntry longer{"late/longer.txt", "data"};
    longer.nCentralSize = 5;
    for (const RawZipEntry& bad : {wrongCrc, shorter, longer}) {
        const std::vector<RawZipEntry> entries{{"new/deep/one.txt", "1"}, {"two.txt", "2"}, bad};
        EXPECT_EQ(Extract(entries), CTalvoZipper::CorruptEntry) << bad.name.toStdString();
        EXPECT_TRUE(m_zipper.FailureReason().startsWith("entry[" + QString::fromUtf8(bad.name) + "]: "))
            << m_zipper.FailureReason().toStdString();
        EXPECT_EQ(Entries(), QStringList({"earlier.txt"})) << Entries().join(' ').toStdString();
    }
}

// Methods no build reads, and encryption, which needs a password the updater never has.
TEST_F(ZipReadingTest, UnsupportedMethodsAndEncryptionAreTheirOwnResultNamingEntryAndMethod)
{
    struct Row
    {
        std::uint16_t nMethod;
        std::uint16_t nFlags;
        const char* reason;
    };
    const Row rows[] = {
        {9, 0, "entry[data/b.bin]: unsupported compression method Deflate64 (9)"},
        {98, 0, "entry[data/b.bin]: unsupported compression method PPMd (98)"},
        {6, 0, "entry[data/b.bin]: unsupported compression method imploded (6)"},
        {0, kEncrypted, "entry[data/b.bin]: unsupported encryption traditional PKWARE (1)"},
    };
    for (const Row& row : rows) {
        RawZipEntry entry{"data/b.bin", "content"};
        entry.nMethod = row.nMethod;
        entry.nFlags = row.nFlags;
        entry.data = QByteArray(12, '\x5a') + "packed bytes";
        EXPECT_EQ(Extract({{"a.txt", "a"}, entry}), CTalvoZipper::UnsupportedEntry) << row.reason;
        EXPECT_EQ(m_zipper.FailureReason().toStdString(), row.reason);
        EXPECT_EQ(Entries(), QStringList()) << "refused before anything is written";
    }
}
