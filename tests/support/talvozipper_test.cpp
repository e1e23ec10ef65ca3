#include "support/talvozipper.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::ListFilesBelow;
using testsupport::MakeZip;
using testsupport::ReadFile;
using testsupport::ZipEntry;

namespace {

constexpr unsigned kRegular = 0100000;
constexpr unsigned kSymlink = 0120000;

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

class ZipperTest : public ::testing::Test
{
protected:
    int Extract(const std::vector<ZipEntry>& entries)
    {
        EXPECT_TRUE(MakeZip(m_zip, entries));
        return Extract();
    }
    int Extract() { return m_zipper.UnCompressZipFile(QFile::encodeName(m_zip), QFile::encodeName(m_dest)); }

    QTemporaryDir m_tmp;
    QString m_zip = m_tmp.path() + "/package.zip";
    QString m_dest = m_tmp.path() + "/stage/inner";
    QString m_outside = m_tmp.path() + "/stage";
    CTalvoZipper m_zipper;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_dest)); }
};

} // namespace

TEST_F(ZipperTest, NestedFoldersAndAnExecutableEntry)
{
    const QByteArray program = "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(Extract({{"bin/", {}, 040755},
                       {"bin/tool.sh", program, kRegular | 0755},
                       {"data/deep/er/config.ini", "[a]\nb=1\n", kRegular | 0644},
                       {"readme.txt", "plain entry without unix mode"},
                       {"empty/", {}}}),
              CTalvoZipper::Ok);

    EXPECT_EQ(ListFilesBelow(m_dest),
              QStringList({"bin/tool.sh", "data/deep/er/config.ini", "readme.txt"}));
    EXPECT_TRUE(QFileInfo(m_dest + "/empty").isDir());
    EXPECT_EQ(ReadFile(m_dest + "/bin/tool.sh"), program);
    EXPECT_TRUE(QFileInfo(m_dest + "/bin/tool.sh").isExecutable());
    EXPECT_FALSE(QFileInfo(m_dest + "/data/deep/er/config.ini").isExecutable());
    EXPECT_EQ(QProcess::execute(m_dest + "/bin/tool.sh", {}), 0);
}

TEST_F(ZipperTest, SetUidAndSetGidBitsAreDropped)
{
    ASSERT_EQ(Extract({{"suid", "x", kRegular | 06755}}), CTalvoZipper::Ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dest + "/suid").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(ZipperTest, ExtractsIntoTheCurrentDirectoryWithoutTarget)
{
    ASSERT_TRUE(MakeZip(m_zip, {{"sub/a.txt", "A"}}));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dest));
    const int result = m_zipper.UnCompressZipFile(QFile::encodeName(m_zip), nullptr);
    QDir::setCurrent(before);
    EXPECT_EQ(result, CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/sub/a.txt"), "A");
}

TEST_F(ZipperTest, ReplacesFilesOfAnEarlierExtraction)
{
    ASSERT_TRUE(testsupport::WriteFile(m_dest + "/a.txt", "old and longer"));
    QFile::setPermissions(m_dest + "/a.txt", QFile::ReadOwner);
    ASSERT_EQ(Extract({{"a.txt", "new"}}), CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/a.txt"), "new");
}

TEST_F(ZipperTest, BackslashNamesBecomeFolders)
{
    ASSERT_EQ(Extract({{"Plugins\\quote.dll", "dll"}}), CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/Plugins/quote.dll"), "dll");
}

struct HostileCase
{
    const char* label;
    ZipEntry entry;
};

class HostileEntryTest : public ZipperTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileEntryTest, ArchiveIsRefusedAndNothingIsWritten)
{
    const std::vector<ZipEntry> entries = {{"good-before.txt", "fine"}, GetParam().entry, {"good-after.txt", "fine"}};
    EXPECT_EQ(Extract(entries), CTalvoZipper::UnsafeEntry);
    EXPECT_EQ(ListFilesBelow(m_outside), QStringList()) << GetParam().label;
    EXPECT_FALSE(QFile::exists("/tmp/talvo-escaped.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntryTest,
    ::testing::Values(HostileCase{"parent", {"../escaped.txt", "x"}},
                      HostileCase{"nested parent", {"a/b/../../../escaped.txt", "x"}},
                      HostileCase{"backslash parent", {"a\\..\\..\\escaped.txt", "x"}},
                      HostileCase{"absolute", {"/tmp/talvo-escaped.txt", "x"}},
                      HostileCase{"backslash absolute", {"\\tmp\\talvo-escaped.txt", "x"}},
                      HostileCase{"drive letter", {"C:/escaped.txt", "x"}},
                      HostileCase{"symlink out", {"link", "../../", kSymlink | 0777}},
                      HostileCase{"symlink absolute", {"etc", "/etc", kSymlink | 0777}}),
    [](const ::testing::TestParamInfo<HostileCase>& param) {
        std::string name = param.param.label;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(ZipperTest, PlantedLinkInTheDestinationIsNotFollowed)
{
    const QString elsewhere = m_tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, m_dest + "/plugins"));
    EXPECT_EQ(Extract({{"plugins/evil.dll", "x"}}), CTalvoZipper::UnsafeEntry);
    EXPECT_EQ(Extract({{"plugins/deeper/evil.dll", "x"}}), CTalvoZipper::UnsafeEntry);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ZipperTest, BrokenArchivesFail)
{
    ASSERT_TRUE(testsupport::WriteFile(m_zip, "this is not a zip archive at all"));
    EXPECT_NE(Extract(), CTalvoZipper::Ok);

    ASSERT_TRUE(MakeZip(m_zip, {{"a.bin", Noise(50000, 1)}, {"b.bin", Noise(50000, 2)}}));
    QByteArray truncated = ReadFile(m_zip);
    truncated.chop(30);
    ASSERT_TRUE(testsupport::WriteFile(m_zip, truncated));
    EXPECT_NE(Extract(), CTalvoZipper::Ok);

    EXPECT_NE(m_zipper.UnCompressZipFile(QFile::encodeName(m_tmp.path() + "/missing.zip"), nullptr),
              CTalvoZipper::Ok);
    EXPECT_EQ(ListFilesBelow(m_dest), QStringList());
}

TEST_F(ZipperTest, CorruptDataLeavesNoPartialFile)
{
    ASSERT_TRUE(MakeZip(m_zip, {{"first.txt", "intact"}, {"big.bin", Noise(300000, 3)}}));
    QByteArray bytes = ReadFile(m_zip);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    ASSERT_TRUE(testsupport::WriteFile(m_zip, bytes));

    EXPECT_EQ(Extract(), CTalvoZipper::CorruptEntry);
    EXPECT_FALSE(QFile::exists(m_dest + "/big.bin"));
    EXPECT_EQ(ListFilesBelow(m_dest), QStringList({"first.txt"}));
}

TEST_F(ZipperTest, WriteErrorFailsTheCall)
{
    ASSERT_TRUE(MakeZip(m_zip, {{"big.bin", Noise(3 << 20, 4)}}));
    // A file-size limit makes writes fail as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = Extract();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, CTalvoZipper::WriteFailed);
    EXPECT_EQ(ListFilesBelow(m_dest), QStringList());
}

TEST_F(ZipperTest, MissingDestinationFails)
{
    ASSERT_TRUE(MakeZip(m_zip, {{"a.txt", "A"}}));
    EXPECT_EQ(m_zipper.UnCompressZipFile(QFile::encodeName(m_zip), QFile::encodeName(m_tmp.path() + "/nope")),
              CTalvoZipper::BadDestination);
}
