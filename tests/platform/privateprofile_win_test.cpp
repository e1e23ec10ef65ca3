// The profile files the program writes, read by the system's own private-profile functions, as
// the launcher reads start.ini; and files the system wrote, read by the program.
#include "platform/privateprofile.h"

#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const QString kValues[] = {QStringLiteral("1.0"), QStringLiteral("D:/Mirabo/目录/TLClient.exe"),
                           QStringLiteral("C:\\Program Files\\Kőrösi Ünal"), QStringLiteral("客户 目录 Kőrösi")};

QString SystemRead(const QString& file, const QString& section, const QString& key)
{
    wchar_t value[4096] = {};
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    ::GetPrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(), L"", value, 4096,
                               path.c_str());
    return QString::fromWCharArray(value);
}

} // namespace

TEST(PrivateProfileOnWindows, TheSystemReadsWhatTheWriterWrote)
{
    ASSERT_EQ(::GetACP(), 936u) << "the suite runs as on a Chinese Windows";
    for (const QString& value : kValues) {
        QTemporaryDir tmp;
        const QString file = tmp.path() + "/start.ini";
        ASSERT_TRUE(platform::WritePrivateProfileStrings("path", {{"ver", value}, {"name", "TLClient.exe"}}, file));
        EXPECT_EQ(SystemRead(file, "path", "ver"), value) << "code page " << ::GetACP();
        EXPECT_EQ(SystemRead(file, "path", "name"), "TLClient.exe");
    }
}

TEST(PrivateProfileOnWindows, TheReaderReadsWhatTheSystemWrote)
{
    for (const QString& value : kValues) {
        for (const bool unicodeFile : {false, true}) {
            QTemporaryDir tmp;
            const QString file = tmp.path() + "/VersionRecord.ini";
            // The system writes a new file in the code page, and keeps a UTF-16LE file so.
            if (unicodeFile)
                testsupport::WriteFile(file, QByteArray("\xFF\xFE", 2));
            const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
            ASSERT_TRUE(::WritePrivateProfileStringW(L"s", L"Version", value.toStdWString().c_str(), path.c_str()));
            QByteArray inCodePage;
            if (!unicodeFile && !platform::EncodeSystemProfileText(value, &inCodePage))
                continue; // the system itself writes "?" for it
            CIniReader reader;
            reader.Load(file, platform::ProfileEncoding::System);
            EXPECT_EQ(reader.Value("s", "Version"), value) << (unicodeFile ? "UTF-16LE" : "code page");
        }
    }
}
