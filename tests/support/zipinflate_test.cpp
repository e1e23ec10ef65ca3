// Deflated entries up to a few megabytes are inflated whole, larger ones as a stream: both ways
// must give the same files and refuse the same faults.
#include "support/talvozipper.h"

#include "common/testsupport.h"
#include "common/zipextraction.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ForgeDeclaredSize;
using testsupport::ListFilesBelow;
using testsupport::MakeZip;
using testsupport::Noise;
using testsupport::ReadFile;

namespace {

// Letters of a small alphabet, which deflate to about half.
QByteArray CompressibleText(int size)
{
    QByteArray text = Noise(size, 11);
    // Keeping the low four bits leaves 16 letters, 'a' to 'p', so each byte carries four bits of
    // noise: 0x2b gives 11, hence 'l'.
    for (char& c : text)
        c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 15));
    return text;
}

// FlippedByte damages the archive's bytes; the two Declared faults leave the packed data intact
// and change only the size stated for it.
enum class DataFault { None, FlippedByte, DeclaredOneLess, DeclaredOneMore };

struct InflateCase
{
    // Becomes the test name's suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* label;
    int nSize;
    DataFault fault;
};

class InflateTest : public ZipExtractionTest, public ::testing::WithParamInterface<InflateCase> {};

} // namespace

TEST_P(InflateTest, DeflatedEntriesOfEverySizeComeOutWholeOrFail)
{
    const InflateCase& param = GetParam();
    const QByteArray content = CompressibleText(param.nSize);
    ASSERT_TRUE(MakeZip(m_zip, {{"first.txt", "intact"}, {"quotes.txt", content}}));
    QByteArray bytes = ReadFile(m_zip);
    // For 300000 bytes the whole archive must stay below 225000, which a stored entry would
    // exceed.
    ASSERT_LT(bytes.size(), param.nSize * 3 / 4) << "the entry is deflated";
    switch (param.fault) {
    case DataFault::None:
        break;
    case DataFault::FlippedByte:
        // quotes.txt makes up nearly all of the archive, so the middle byte lies in its packed
        // data. XOR with a nonzero value is sure to change that byte.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
        break;
    case DataFault::DeclaredOneLess:
    case DataFault::DeclaredOneMore: {
        const int change = param.fault == DataFault::DeclaredOneLess ? -1 : 1;
        ASSERT_TRUE(ForgeDeclaredSize(&bytes, "quotes.txt", static_cast<quint32>(param.nSize + change)));
        break;
    }
    }
    ASSERT_TRUE(testsupport::WriteFile(m_zip, bytes));

    if (param.fault == DataFault::None) {
        ASSERT_EQ(ExtractArchive(), CTalvoZipper::Ok) << m_zipper.FailureReason().toStdString();
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of content.
        EXPECT_TRUE(ReadFile(m_dest + "/quotes.txt") == content);
    } else {
        EXPECT_EQ(ExtractArchive(), CTalvoZipper::CorruptEntry);
        EXPECT_TRUE(m_zipper.FailureReason().startsWith("entry[quotes.txt]: "))
            << m_zipper.FailureReason().toStdString();
        // The intact first.txt must be absent too: one bad entry leaves no file of the archive
        // behind.
        EXPECT_EQ(ListFilesBelow(m_dest), QStringList());
    }
    // Runs after success and failure alike. Without QDir::Hidden, names starting with a dot would
    // not be listed and the check would pass unseen.
    for (const QString& name : QDir(m_dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith('.')) << "the extraction left its partial file " << name.toStdString();
}

// Pairs both sizes with every fault; 9 << 20 is 9437184 bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InflateTest,
    ::testing::Values(InflateCase{"SmallIntact", 300000, DataFault::None},
                      InflateCase{"SmallFlippedByte", 300000, DataFault::FlippedByte},
                      InflateCase{"SmallDeclaredOneLess", 300000, DataFault::DeclaredOneLess},
                      InflateCase{"SmallDeclaredOneMore", 300000, DataFault::DeclaredOneMore},
                      InflateCase{"LargeIntact", 9 << 20, DataFault::None},
                      InflateCase{"LargeFlippedByte", 9 << 20, DataFault::FlippedByte},
                      InflateCase{"LargeDeclaredOneLess", 9 << 20, DataFault::DeclaredOneLess},
                      InflateCase{"LargeDeclaredOneMore", 9 << 20, DataFault::DeclaredOneMore}),
    [](const ::testing::TestParamInfo<InflateCase>& param) { return std::string(param.param.label); });
