// Entry names as Chinese Windows archivers store them: in code page 936 without the UTF-8 flag,
// or as UTF-8 with the flag. The archives are written byte by byte, so the name bytes and flags
// are exactly those of such archivers.
#include "support/talvozipper.h"
#include "support/zipentryname.h"

#include "common/rawzip.h"
#include "common/testsupport.h"
#include "common/zipextraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// 中文目录/子目录/文件名.txt in GBK: not valid UTF-8.
const QByteArray kGbkNestedName = "\xd6\xd0\xce\xc4\xc4\xbf\xc2\xbc/\xd7\xd3\xc4\xbf\xc2\xbc/"
                                  "\xce\xc4\xbc\xfe\xc3\xfb.txt";
// 图片/目录.png in GBK: these bytes happen to be valid UTF-8 too (ͼƬ/Ŀ¼.png).
const QByteArray kGbkUtf8LookingName = "\xcd\xbc\xc6\xac/\xc4\xbf\xc2\xbc.png";

QString Chinese(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class ZipNamesTest : public ZipExtractionTest
{
protected:
    int Extract(const std::vector<RawZipEntry>& entries)
    {
        EXPECT_TRUE(WriteFile(m_zip, RawZip(entries)));
        return ExtractArchive();
    }
    QStringList Files() const
    {
        QStringList files = ListFilesBelow(m_dest);
        files.sort();
        return files;
    }
    QByteArray Content(const QString& relative) const { return ReadFile(m_dest + "/" + relative); }
};

} // namespace

TEST_F(ZipNamesTest, UnflaggedNamesAreReadInCodePage936)
{
    ASSERT_EQ(Extract({{kGbkNestedName, "nested"}, {kGbkUtf8LookingName, "picture"}}), CTalvoZipper::Ok);
    EXPECT_EQ(Files(), QStringList({Chinese("中文目录/子目录/文件名.txt"), Chinese("图片/目录.png")}));
    EXPECT_EQ(Content(Chinese("中文目录/子目录/文件名.txt")), "nested");
    EXPECT_EQ(Content(Chinese("图片/目录.png")), "picture");
}

TEST_F(ZipNamesTest, FlaggedNamesAreReadAsUtf8)
{
    RawZipEntry flagged{Chinese("图片/目录.png").toUtf8(), "utf-8 name"};
    flagged.nFlags = kUtf8Name;
    RawZipEntry ascii{"plain/readme.txt", "ascii name"};
    ASSERT_EQ(Extract({flagged, ascii}), CTalvoZipper::Ok);
    EXPECT_EQ(Files(), QStringList({"plain/readme.txt", Chinese("图片/目录.png")}));
    EXPECT_EQ(Content(Chinese("图片/目录.png")), "utf-8 name");
}

TEST_F(ZipNamesTest, NameThatIsNoTextInItsEncodingFailsTheArchive)
{
    RawZipEntry badUtf8{"bad\xff\xfe.txt", "flagged, not UTF-8"};
    badUtf8.nFlags = kUtf8Name;
    const RawZipEntry badGbk{"\xd6\xd0\x81\x7f.txt", "0x7f follows no GBK lead byte"};
    // libzip itself refuses an archive whose flagged name is no UTF-8.
    const std::pair<RawZipEntry, int> rows[] = {{badUtf8, CTalvoZipper::CannotOpenArchive},
                                                {badGbk, CTalvoZipper::CorruptEntry}};
    for (const auto& [bad, result] : rows) {
        EXPECT_EQ(Extract({{"first.txt", "first"}, bad}), result) << bad.content.toStdString();
        if (result == CTalvoZipper::CorruptEntry) {
            EXPECT_EQ(m_zipper.FailureReason(),
                      "entry[\\xd6\\xd0\\x81\\x7f.txt]: its name is no valid text in its encoding");
        }
        EXPECT_FALSE(m_zipper.FailureReason().isEmpty());
        EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
    }
}

TEST(ZipEntryName, DecodingsKeepToTheirEncoding)
{
    QString text;
    ASSERT_TRUE(zipentryname::DecodeUnflagged(kGbkUtf8LookingName, &text));
    EXPECT_EQ(text, Chinese("图片/目录.png"));
    ASSERT_TRUE(zipentryname::DecodeUtf8(kGbkUtf8LookingName, &text));
    EXPECT_NE(text, Chinese("图片/目录.png"));
    EXPECT_FALSE(zipentryname::DecodeUtf8(kGbkNestedName, &text));
    EXPECT_FALSE(zipentryname::DecodeUnflagged("\xd6\xd0\x81\x7f", &text));
    EXPECT_FALSE(zipentryname::DecodeUnflagged("\xd6", &text)) << "a lead byte without its second byte";
}
