#include "platform/privateprofile.h"

#include "common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(PrivateProfile, WriterReplacesAddsAndAppendsWithoutTouchingOtherLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/a.ini";
    EXPECT_TRUE(platform::WritePrivateProfileString("Structure", "val", "isNewDirStructure", path));
    EXPECT_EQ(ReadFile(path), "[Structure]\r\nval=isNewDirStructure\r\n");

    WriteFile(path, "; comment\r\n[One]\r\nA=1\r\n\r\n[Two]\r\nb = 2\r\n");
    EXPECT_TRUE(platform::WritePrivateProfileString("one", "c", "3", path));
    EXPECT_TRUE(platform::WritePrivateProfileString("Two", "B", "C:\\Program Files\\x, y", path));
    EXPECT_TRUE(platform::WritePrivateProfileString("Three", "d", "4", path));
    EXPECT_EQ(ReadFile(path),
              "; comment\r\n[One]\r\nA=1\r\nc=3\r\n\r\n[Two]\r\nB=C:\\Program Files\\x, y\r\n[Three]\r\nd=4\r\n");
}

// Writing many keys at once must leave the same file as writing them one by one.
TEST(PrivateProfile, ManyKeysAtOnceEqualOneWriteEach)
{
    const QVector<QPair<QString, QString>> keyValues = {
        {"1", "one"}, {"0", "zero"}, {"new", "a"}, {"1", "one again"}, {"NEW", "b, c"}, {"2", "two"}};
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
    reader.Parse("\xEF\xBB\xBF[url]\r\naddr = http://h:81/a,b \r\nID=\"quoted\"\n[FilePath]\n0=D:\\Mirabo\\x;y\n"
                 "0=later wins\nnoequals\n=novalue\n");
    EXPECT_EQ(reader.Value("URL", "Addr"), "http://h:81/a,b");
    EXPECT_EQ(reader.Value("url", "id"), "quoted");
    EXPECT_EQ(reader.Value("FilePath", "0"), "later wins");
    EXPECT_TRUE(reader.Value("missing", "key").isEmpty());
    EXPECT_EQ(reader.KeyCount(), 3);
    EXPECT_EQ(reader.SectionNames(), QStringList({"url", "FilePath"}));
    EXPECT_FALSE(reader.Load(QStringLiteral("/nonexistent/file.ini")));
}
