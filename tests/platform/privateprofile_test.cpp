/*
 * Runs the profile writer and CIniReader on real files in temporary folders and compares bytes or
 * values. The writer tests check the exact bytes a write leaves and that a batch write ends in the
 * same bytes as single writes; the reader tests parse a buffer in memory or load what the writer
 * just made. A file without a byte-order mark does not say which encoding it is in, so a test that
 * writes one loads it with the encoding it was written in. The last test blocks the temporary
 * file's path to see a failed write from outside.
 */
#include "platform/privateprofile.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(PrivateProfile, WriterReplacesAddsAndAppendsWithoutTouchingOtherLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/a.ini";
    // No file exists yet, so this call has to create it together with the section header. Both
    // lines end in CRLF.
    EXPECT_TRUE(platform::WritePrivateProfileString("Structure", "val", "isNewDirStructure", path));
    EXPECT_EQ(ReadFile(path), "[Structure]\r\nval=isNewDirStructure\r\n");

    WriteFile(path, "; comment\r\n[One]\r\nA=1\r\n\r\n[Two]\r\nb = 2\r\n");
    // Section names match regardless of case, so "one" finds [One]. The new key goes right after
    // A=1 and before the blank line, which keeps the gap between the sections.
    EXPECT_TRUE(platform::WritePrivateProfileString("one", "c", "3", path));
    // The key also matches regardless of case, and its whole line is replaced: "b = 2" becomes
    // "B=..." in the caller's spelling, without the spaces around the equals sign.
    EXPECT_TRUE(platform::WritePrivateProfileString("Two", "B", "C:\\Program Files\\x, y", path));
    EXPECT_TRUE(platform::WritePrivateProfileString("Three", "d", "4", path));
    EXPECT_EQ(ReadFile(path),
              "; comment\r\n[One]\r\nA=1\r\nc=3\r\n\r\n[Two]\r\nB=C:\\Program Files\\x, y\r\n[Three]\r\nd=4\r\n");
}

// Writing many keys at once must leave the same file as writing them one by one.
TEST(PrivateProfile, ManyKeysAtOnceEqualOneWriteEach)
{
    // One key comes twice ("1") and another again in capitals ("new", "NEW"). A batch that merely
    // appended its pairs would leave two lines where single writes leave one.
    const QVector<QPair<QString, QString>> keyValues = {
        {"1", "one"}, {"0", "zero"}, {"new", "a"}, {"1", "one again"}, {"NEW", "b, c"}, {"2", "two"}};
    // The starts are no file, an empty section, LF line ends with the section present twice, and a
    // file without the section. In the third, key 2 stands only in the second [FilePath], so both
    // ways of writing must agree on what to do with it.
    const QByteArray starts[] = {
        "",
        "[FilePath]\r\n",
        "; c\n[Other]\nx=1\n[filepath]\n0=old\n; note\n\n[Tail]\ny=2\n[FilePath]\n2=second section\n",
        "[Other]\r\nx=1\r\n",
    };
    for (const QByteArray& start : starts) {
        QTemporaryDir tmp;
        const QString oneByOne = tmp.path() + "/single.ini";
        const QString atOnce = tmp.path() + "/batch.ini";
        // An empty start means no file at all, not a file of zero bytes.
        if (!start.isEmpty()) {
            WriteFile(oneByOne, start);
            WriteFile(atOnce, start);
        }
        for (const auto& keyValue : keyValues)
            ASSERT_TRUE(platform::WritePrivateProfileString("FilePath", keyValue.first, keyValue.second, oneByOne));
        ASSERT_TRUE(platform::WritePrivateProfileStrings("FilePath", keyValues, atOnce));
        EXPECT_EQ(ReadFile(atOnce), ReadFile(oneByOne)) << start.toStdString();
    }
}

TEST(PrivateProfile, ReaderTakesValuesWhole)
{
    CIniReader reader;
    // The buffer opens with a UTF-8 mark and mixes CRLF with LF. A mark left in place would become
    // part of the first line and hide [url].
    reader.Parse("\xEF\xBB\xBF[url]\r\naddr = http://h:81/a,b \r\nID=\"quoted\"\n[FilePath]\n0=D:\\Mirabo\\x;y\n"
                 "0=a later line is never read\nnoequals\n=novalue\n");
    EXPECT_EQ(reader.Value("URL", "Addr"), "http://h:81/a,b");
    // One pair of enclosing quotes is taken off, while the comma and the semicolon in the other
    // values stay part of them.
    EXPECT_EQ(reader.Value("url", "id"), "quoted");
    EXPECT_EQ(reader.Value("FilePath", "0"), "D:\\Mirabo\\x;y") << "the first of a key's lines wins";
    EXPECT_TRUE(reader.Value("missing", "key").isEmpty());
    // addr, ID and the first 0 make three. The second 0, the line without an equals sign and the
    // line with an empty key add nothing.
    EXPECT_EQ(reader.KeyCount(), 3);
    EXPECT_EQ(reader.SectionNames(), QStringList({"url", "FilePath"}));
    EXPECT_FALSE(reader.Load(QStringLiteral("/nonexistent/file.ini")));
}

namespace {

// Builds the bytes by hand, low byte first, so the expectation does not rest on the writer's own
// encoder. For example U+7C73 gives 73 7C.
QByteArray Utf16LeWithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

} // namespace

// Each file keeps the encoding it has and is read back in it: a byte-order mark wins, then the
// encoding the file is known to have. Other lines keep their bytes.
TEST(PrivateProfile, AFileIsWrittenAndReadInItsOwnEncoding)
{
    using platform::ProfileEncoding;
    const QString broker = QStringLiteral("米拉博证券");
    const QString path = QStringLiteral("D:/Mirabo/目录/TLClient.exe");
    struct Case
    {
        const char* name;
        QByteArray start;
        // Goes to the writer and the reader alike. In the two cases with a mark it differs from
        // the file's real encoding, so they pass only if the mark wins.
        ProfileEncoding encoding;
        QByteArray mark; // how the written file starts
    };
    const Case cases[] = {
        {"UTF-8 without a mark", QString("[url]\r\naddr=http://h\r\nname=" + broker + "\r\n").toUtf8(),
         ProfileEncoding::Utf8, ""},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + QString("[url]\r\nname=" + broker + "\r\n").toUtf8(),
         ProfileEncoding::System, "\xEF\xBB\xBF"},
        {"UTF-16LE", Utf16LeWithMark("[url]\r\nname=" + broker + "\r\n"), ProfileEncoding::Utf8,
         QByteArray("\xFF\xFE", 2)},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        const QString file = tmp.path() + "/a.ini";
        WriteFile(file, c.start);
        ASSERT_TRUE(platform::WritePrivateProfileString("url", "id", path, file, c.encoding)) << c.name;
        const QByteArray written = ReadFile(file);
        EXPECT_TRUE(written.startsWith(c.mark)) << c.name;
        // mid skips the expected mark, so a second one right behind it would show. Where no mark
        // is expected, it skips nothing and checks that the writer added none.
        EXPECT_EQ(written.mid(c.mark.size()).startsWith("\xEF\xBB\xBF"), false) << c.name << ": one mark only";
        CIniReader reader;
        reader.Load(file, c.encoding);
        EXPECT_EQ(reader.Value("url", "id"), path) << c.name;
        EXPECT_EQ(reader.Value("url", "name"), broker) << c.name;
        // Only the UTF-16LE mark is two bytes long, so the size picks the case. There the whole
        // file is compared, with the new id line after name.
        if (c.mark.size() != 2)
            EXPECT_TRUE(written.contains("name=" + broker.toUtf8() + "\r\n")) << c.name << ": the other line keeps its bytes";
        else
            EXPECT_EQ(written, Utf16LeWithMark("[url]\r\nname=" + broker + "\r\nid=" + path + "\r\n"));
        EXPECT_FALSE(QFile::exists(file + "_tmp")) << c.name;
    }
}

// The file the writer makes from nothing in the System encoding reads back the same: in the
// local code page where it holds the text, else as UTF-16LE with a mark.
TEST(PrivateProfile, TheSystemEncodingReadsBackEveryPath)
{
    const QString values[] = {QStringLiteral("1.0"), QStringLiteral("D:/Mirabo/目录/TLClient.exe"),
                              QStringLiteral("C:\\Program Files\\Kőrösi Ünal"), QStringLiteral("客户 目录 Kőrösi")};
    for (const QString& value : values) {
        QTemporaryDir tmp;
        const QString file = tmp.path() + "/start.ini";
        ASSERT_TRUE(platform::WritePrivateProfileStrings("path", {{"ver", value}, {"name", "TLClient.exe"}}, file));
        CIniReader reader;
        reader.Load(file, platform::ProfileEncoding::System);
        EXPECT_EQ(reader.Value("path", "ver"), value);
        EXPECT_EQ(reader.Value("path", "name"), "TLClient.exe");
        QByteArray inCodePage;
        // Which values fit depends on the code page of the machine, so the encoder is asked
        // instead of expecting a fixed answer. "1.0" fits, and its file must then start without
        // the UTF-16LE mark.
        const bool fits = platform::EncodeSystemProfileText(value, &inCodePage);
        EXPECT_EQ(ReadFile(file).startsWith("\xFF\xFE"), !fits) << value.toStdString();
        // A later key that needs more than the code page turns the whole file into UTF-16LE.
        ASSERT_TRUE(platform::WritePrivateProfileString("StartMenu", "name", "米拉博 Kőrösi", file));
        // Loads into the same reader again; ver must survive the change of encoding along with the
        // new key.
        reader.Load(file, platform::ProfileEncoding::System);
        EXPECT_EQ(reader.Value("path", "ver"), value);
        EXPECT_EQ(reader.Value("StartMenu", "name"), "米拉博 Kőrösi");
    }
}

// A file that cannot be put in place stays as it was, and no temporary file is left.
TEST(PrivateProfile, AWriteThatCannotBeCompletedLeavesTheFileAsItWas)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/start.ini";
    const QByteArray before = "[path]\r\nver=1.0\r\n";
    WriteFile(file, before);
    // No file can be opened for writing where a folder stands, so the write has to fail and report
    // it.
    ASSERT_TRUE(QDir().mkpath(file + "_tmp")) << "a folder where the temporary file would go";
    EXPECT_FALSE(platform::WritePrivateProfileString("path", "ver", "2.0", file));
    EXPECT_EQ(ReadFile(file), before);
    // rmdir takes away only an empty folder. Once it is gone the same call succeeds, so the
    // blocked path alone caused the failure.
    ASSERT_TRUE(QDir().rmdir(file + "_tmp"));
    EXPECT_TRUE(platform::WritePrivateProfileString("path", "ver", "2.0", file));
    EXPECT_EQ(ReadFile(file), "[path]\r\nver=2.0\r\n");
}
