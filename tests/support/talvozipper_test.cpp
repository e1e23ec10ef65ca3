/*
 * Packs zip archives into a temporary folder, lets CTalvoZipper unpack them and checks both the
 * code it returns and the files found on disk afterwards. The fixture ZipperTest holds the paths
 * and the zipper; Extract with entries writes the archive first, while Extract without them
 * unpacks what already lies at m_zip, so a test can damage or forge the bytes in between. Two
 * parameterized suites build on it: one for entries that must be refused, one for declared sizes,
 * free space and write limits. The current directory, the resource limits and the signal handlers
 * belong to the whole process, so a test that changes them puts them back before it checks the
 * result.
 */
#include "support/talvozipper.h"

#include "common/testsupport.h"
#include "platform/fakedriveinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::ForgeDeclaredSize;
using testsupport::ListFilesBelow;
using testsupport::MakeZip;
using testsupport::ReadFile;
using testsupport::ZipEntry;

using testsupport::Noise;

namespace {

// File-type bits of a Unix mode, joined with the permission bits: kRegular | 0755 gives 0100755.
constexpr unsigned kRegular = 0100000;
constexpr unsigned kSymlink = 0120000;

class ZipperTest : public ::testing::Test
{
protected:
    // EXPECT_TRUE is used because ASSERT_TRUE returns without a value and does not compile in a
    // function that returns int. The extraction therefore runs even when the archive could not be
    // made.
    int Extract(const std::vector<ZipEntry>& entries)
    {
        EXPECT_TRUE(MakeZip(m_zip, entries));
        return Extract();
    }
    int Extract() { return m_zipper.UnCompressZipFile(QFile::encodeName(m_zip), QFile::encodeName(m_dest)); }

    // Must stay the first member: the paths below are built from it, and members are initialized
    // in the order of their declaration.
    QTemporaryDir m_tmp;
    QString m_zip = m_tmp.path() + "/package.zip";
    QString m_dest = m_tmp.path() + "/stage/inner";
    // The parent of m_dest. An entry that climbs one level out of the destination lands here, and
    // a listing from here covers the destination too.
    QString m_outside = m_tmp.path() + "/stage";
    CTalvoZipper m_zipper;

    // The extraction's own partial files and folders go with it.
    void ExpectNothingHiddenLeft() const
    {
        // Looks at the top level of the destination only; entryList does not go down into folders.
        for (const QString& name : QDir(m_dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
    }

    // UnCompressZipFile does not create a missing destination, so the folder has to exist before
    // each test.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_dest)); }
};

} // namespace

TEST_F(ZipperTest, NestedFoldersAndAnExecutableEntry)
{
    const QByteArray program = "#!/bin/sh\nexit 0\n";
    // "data/deep/er" has no entry of its own, so its folders must come from the file's name. The
    // last two entries carry no mode at all.
    ASSERT_EQ(Extract({{"bin/", {}, 040755},
                       {"bin/tool.sh", program, kRegular | 0755},
                       {"data/deep/er/config.ini", "[a]\nb=1\n", kRegular | 0644},
                       {"readme.txt", "plain entry without unix mode"},
                       {"empty/", {}}}),
              CTalvoZipper::Ok);

    EXPECT_EQ(ListFilesBelow(m_dest),
              QStringList({"bin/tool.sh", "data/deep/er/config.ini", "readme.txt"}));
    // The list above holds files only, so the empty folder needs its own check.
    EXPECT_TRUE(QFileInfo(m_dest + "/empty").isDir());
    EXPECT_EQ(ReadFile(m_dest + "/bin/tool.sh"), program);
    EXPECT_TRUE(QFileInfo(m_dest + "/bin/tool.sh").isExecutable());
    EXPECT_FALSE(QFileInfo(m_dest + "/data/deep/er/config.ini").isExecutable());
    // execute returns the script's exit code, and a negative value if it cannot be started or
    // crashes, so 0 proves that it really ran.
    EXPECT_EQ(QProcess::execute(m_dest + "/bin/tool.sh", {}), 0);
}

TEST_F(ZipperTest, SetUidAndSetGidBitsAreDropped)
{
    // 06755 is set-uid (04000) plus set-gid (02000) plus 0755. The mask 07777 below keeps those
    // special bits in the comparison, so either one surviving would show.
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
    // Restored before the checks, so that a failed one cannot leave later tests in a folder that
    // is about to be removed.
    QDir::setCurrent(before);
    EXPECT_EQ(result, CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/sub/a.txt"), "A");
}

TEST_F(ZipperTest, ReplacesFilesOfAnEarlierExtraction)
{
    ASSERT_TRUE(testsupport::WriteFile(m_dest + "/a.txt", "old and longer"));
    // A read-only old file cannot simply be opened for writing by an ordinary user. The old text
    // is also longer: writing "new" over its start without truncating would leave "new and
    // longer".
    QFile::setPermissions(m_dest + "/a.txt", QFile::ReadOwner);
    ASSERT_EQ(Extract({{"a.txt", "new"}}), CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/a.txt"), "new");
}

TEST_F(ZipperTest, BackslashNamesBecomeFolders)
{
    // A backslash is an ordinary character in a POSIX file name. Without conversion this would
    // become one file called "Plugins\quote.dll" directly in the destination.
    ASSERT_EQ(Extract({{"Plugins\\quote.dll", "dll"}}), CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(m_dest + "/Plugins/quote.dll"), "dll");
}

// One entry that must make the whole archive fail; the label names the test and appears in its
// failure message.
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
    // The harmless entries stand on both sides of the bad one, so the empty listing shows that not
    // even the entry before it stays on disk.
    const std::vector<ZipEntry> entries = {{"good-before.txt", "fine"}, GetParam().entry, {"good-after.txt", "fine"}};
    EXPECT_EQ(Extract(entries), CTalvoZipper::UnsafeEntry);
    EXPECT_EQ(ListFilesBelow(m_outside), QStringList()) << GetParam().label;
    // The target of the two absolute cases lies outside the temporary folder, so the listing
    // cannot see it. The check expects that no such file existed before the run.
    EXPECT_FALSE(QFile::exists("/tmp/talvo-escaped.txt"));
}

// "a/b/../../../escaped.txt" goes two folders down and three up, which ends in m_outside. A
// symlink entry carries the link's target as its content.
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
        // Test names may hold only letters, digits and underscores, so "nested parent" becomes
        // "nested_parent". Labels must stay distinct after this. The cast is needed because
        // isalnum is undefined for negative char values.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(ZipperTest, PlantedLinkInTheDestinationIsNotFollowed)
{
    const QString elsewhere = m_tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The entry names are harmless here; the way out is a link already on disk. It is tried as the
    // direct parent of the file and one level higher, where creating "deeper" would already write
    // through the link.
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
    // A zip keeps its central directory at the end, so cutting the tail damages the index and
    // leaves the data in front of it in place.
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
    // XOR with a nonzero value is sure to change the byte. first.txt has only six bytes, so the
    // middle of the archive falls into the data of big.bin.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    ASSERT_TRUE(testsupport::WriteFile(m_zip, bytes));

    EXPECT_EQ(Extract(), CTalvoZipper::CorruptEntry);
    EXPECT_FALSE(QFile::exists(m_dest + "/big.bin"));
    EXPECT_EQ(ListFilesBelow(m_dest), QStringList()) << "a failed extraction takes back what it wrote";
}

TEST_F(ZipperTest, WriteErrorFailsTheCall)
{
    // Written before the limit is lowered, so that the limit meets the extraction and not the
    // making of the archive.
    ASSERT_TRUE(MakeZip(m_zip, {{"big.bin", Noise(3 << 20, 4)}}));
    // A file-size limit makes writes fail as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With the signal ignored, a write beyond the limit returns an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the saved limits keeps the hard limit. Only the soft one is lowered, which an
    // unprivileged process may raise again afterwards.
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

namespace {

// Zero cannot serve as the marker, because a full drive with 0 free bytes is a case of its own.
constexpr qint64 kUnknown = -1;
const QByteArray kFirst = "first";
const QByteArray kSecond = Noise(100000, 7);
// The 5 is the length of kFirst and the 100000 that of kSecond; the three must change together, as
// must the sizes and limits in the table below.
const qint64 kBothSizes = 5 + 100000;

struct ArchiveCase
{
    const char* label;
    std::vector<ZipEntry> entries;
    std::map<QByteArray, quint32> forgedSizes; // entry name -> size its headers declare
    qint64 nFreeBytes;                         // what the drive query answers; kUnknown: it fails
    qint64 nFileSizeLimit;                     // RLIMIT_FSIZE during the call; kUnknown: none
    int nResult;
    // In the sorted order of ListFilesBelow, without folders; empty wherever the extraction must
    // fail.
    QStringList expectedFiles;
};

// Has to follow kFirst and kSecond, since globals of one source file are initialized from top to
// bottom.
const std::vector<ZipEntry> kTwoFiles = {{"a.txt", kFirst}, {"sub/b.bin", kSecond}};

class ArchiveClassTest : public ZipperTest, public ::testing::WithParamInterface<ArchiveCase>
{
protected:
    int ExtractWithLimits(const ArchiveCase& param)
    {
        // Replaces the drive queries until this function returns. With no free bytes set its query
        // fails, which is the "unknown" case.
        FakeDriveInfo drive;
        // The fake finds a path only by its exact string, so a temporary folder reached through a
        // link must be resolved first.
        const QString canonicalDest = QFileInfo(m_dest).canonicalFilePath();
        if (param.nFreeBytes != kUnknown)
            drive.SetFreeBytes(canonicalDest, static_cast<quint64>(param.nFreeBytes));
        struct rlimit saved {};
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process; the zipper itself must keep it away.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_DFL);
        if (param.nFileSizeLimit != kUnknown) {
            struct rlimit limited = saved;
            limited.rlim_cur = static_cast<rlim_t>(param.nFileSizeLimit);
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        // The archive must already lie at m_zip: under a limit of 4 bytes it could not be written
        // here.
        const int result = Extract();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        return result;
    }
};

} // namespace

TEST_P(ArchiveClassTest, ResultAndFilesFollowTheDeclaredSizesAndTheDrive)
{
    const ArchiveCase& param = GetParam();
    ASSERT_TRUE(MakeZip(m_zip, param.entries));
    QByteArray bytes = ReadFile(m_zip);
    // Changes only the size the headers declare; the entry's data stays as MakeZip wrote it.
    for (const auto& forged : param.forgedSizes)
        ASSERT_TRUE(ForgeDeclaredSize(&bytes, forged.first, forged.second)) << forged.first.constData();
    ASSERT_TRUE(testsupport::WriteFile(m_zip, bytes));

    EXPECT_EQ(ExtractWithLimits(param), param.nResult);
    EXPECT_EQ(ListFilesBelow(m_dest), param.expectedFiles);
    for (const ZipEntry& entry : param.entries) {
        if (param.expectedFiles.contains(entry.strName)) {
            EXPECT_EQ(ReadFile(m_dest + "/" + entry.strName), entry.content) << entry.strName.toStdString();
        }
    }
    ExpectNothingHiddenLeft();
}

// The two files declare 100005 bytes together: that much free space is enough, 100004 is not. The
// write limit counts for each file alone, so 100000 lets both pass, while 99999 stops the second
// and takes back the first. The forged 0xfffffff0 ends in NotEnoughSpace and not in CorruptEntry,
// so the declared total has to be refused before the data is found too short.
INSTANTIATE_TEST_SUITE_P(
    Classes, ArchiveClassTest,
    ::testing::Values(
        // Declared sizes against the data. A failed extraction takes back what it wrote.
        ArchiveCase{"declared size matches", kTwoFiles, {}, kUnknown, kUnknown, CTalvoZipper::Ok, {"a.txt", "sub/b.bin"}},
        ArchiveCase{"data one byte longer", kTwoFiles, {{"sub/b.bin", 99999}}, kUnknown, kUnknown,
                    CTalvoZipper::CorruptEntry, {}},
        ArchiveCase{"data one byte shorter", kTwoFiles, {{"sub/b.bin", 100001}}, kUnknown, kUnknown,
                    CTalvoZipper::CorruptEntry, {}},
        ArchiveCase{"data where none declared", kTwoFiles, {{"sub/b.bin", 0}}, kUnknown, kUnknown,
                    CTalvoZipper::CorruptEntry, {}},
        ArchiveCase{"empty entry declared one byte", {{"empty.txt", ""}, {"a.txt", kFirst}}, {{"empty.txt", 1}},
                    kUnknown, kUnknown, CTalvoZipper::CorruptEntry, {}},
        ArchiveCase{"empty entry declared empty", {{"empty.txt", ""}}, {}, kUnknown, kUnknown, CTalvoZipper::Ok,
                    {"empty.txt"}},
        // A file-size limit, as a full disk.
        ArchiveCase{"file exactly at the size limit", kTwoFiles, {}, kUnknown, 100000, CTalvoZipper::Ok,
                    {"a.txt", "sub/b.bin"}},
        ArchiveCase{"file one byte over the size limit", kTwoFiles, {}, kUnknown, 99999, CTalvoZipper::WriteFailed,
                    {}},
        ArchiveCase{"first file over the size limit", kTwoFiles, {}, kUnknown, 4, CTalvoZipper::WriteFailed, {}},
        // The declared total against the drive's free space.
        ArchiveCase{"total exactly the free space", kTwoFiles, {}, kBothSizes, kUnknown, CTalvoZipper::Ok,
                    {"a.txt", "sub/b.bin"}},
        ArchiveCase{"total one byte above the free space", kTwoFiles, {}, kBothSizes - 1, kUnknown,
                    CTalvoZipper::NotEnoughSpace, {}},
        ArchiveCase{"small data declaring four gigabytes", kTwoFiles, {{"sub/b.bin", 0xfffffff0u}}, 1LL << 30,
                    kUnknown, CTalvoZipper::NotEnoughSpace, {}},
        ArchiveCase{"folders only on a full drive", {{"dir/", {}}}, {}, 0, kUnknown, CTalvoZipper::Ok, {}},
        ArchiveCase{"free space unknown", kTwoFiles, {}, kUnknown, kUnknown, CTalvoZipper::Ok, {"a.txt", "sub/b.bin"}}),
    [](const ::testing::TestParamInfo<ArchiveCase>& param) {
        std::string name = param.param.label;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

namespace {

// Enough files and bytes for several threads: 240 files of 24 KiB in 12 folders.
std::vector<ZipEntry> ManyFiles()
{
    std::vector<ZipEntry> entries;
    // The running number keeps the names unique, and the remainder spreads them over the folders:
    // 13 becomes "f1/13.bin".
    for (int i = 0; i < 240; ++i)
        entries.push_back({QStringLiteral("f%1/%2.bin").arg(i % 12).arg(i), Noise(24 * 1024, 100 + i)});
    return entries;
}

} // namespace

TEST_F(ZipperTest, ManyFilesArriveWholeAndAFailureAmongThemLeavesNoPartialFile)
{
    const std::vector<ZipEntry> entries = ManyFiles();
    ASSERT_EQ(Extract(entries), CTalvoZipper::Ok);
    QStringList names;
    for (const ZipEntry& entry : entries)
        names << entry.strName;
    // The entries go round the folders, f0, f1, f2, while the listing is sorted as text, with
    // "f0/108.bin" before "f0/12.bin".
    names.sort();
    ASSERT_EQ(ListFilesBelow(m_dest), names);
    for (const ZipEntry& entry : entries)
        EXPECT_EQ(ReadFile(m_dest + "/" + entry.strName), entry.content) << entry.strName.toStdString();

    // Files of the first run would hide what the second one leaves. removeRecursively deletes the
    // folder itself too, so it has to be made again.
    ASSERT_TRUE(QDir(m_dest).removeRecursively() && QDir().mkpath(m_dest));
    QByteArray bytes = ReadFile(m_zip);
    // Entry 120 is "f0/120.bin", in the middle of the archive. It declares 24575 bytes and holds
    // 24576.
    ASSERT_TRUE(ForgeDeclaredSize(&bytes, entries[120].strName.toUtf8(), 24 * 1024 - 1));
    ASSERT_TRUE(testsupport::WriteFile(m_zip, bytes));
    EXPECT_EQ(Extract(), CTalvoZipper::CorruptEntry);
    // The checks do not demand an empty folder: other entries may be present, but each must be
    // whole and under its own name.
    const QStringList written = ListFilesBelow(m_dest);
    EXPECT_FALSE(written.contains(entries[120].strName));
    for (const QString& name : written)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    ExpectNothingHiddenLeft();
    for (const ZipEntry& entry : entries) {
        if (written.contains(entry.strName)) {
            EXPECT_EQ(ReadFile(m_dest + "/" + entry.strName), entry.content) << entry.strName.toStdString();
        }
    }
}

TEST_F(ZipperTest, NameStoredInSeveralSpellingsHoldsItsLastEntry)
{
    std::vector<ZipEntry> entries = ManyFiles();
    // Both added names mean "f0/0.bin" once the backslash is converted and "./" dropped. So 242
    // entries give 240 files, and the last entry in archive order must win, however the work is
    // divided.
    entries.push_back({"f0\\0.bin", "the same file, written again"});
    entries.push_back({"./f0/0.bin", "and once more: this one stays"});
    ASSERT_EQ(Extract(entries), CTalvoZipper::Ok);
    EXPECT_EQ(ListFilesBelow(m_dest).size(), 240);
    EXPECT_EQ(ReadFile(m_dest + "/f0/0.bin"), "and once more: this one stays");
    // A neighbour in another folder shows that the repeated name disturbed nothing there.
    EXPECT_EQ(ReadFile(m_dest + "/f1/1.bin"), entries[1].content);
}
