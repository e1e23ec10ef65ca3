// Names from the server that would collide with the run's own files and folders.
#include "engine/reservednames.h"

#include <gtest/gtest.h>

TEST(ReservedNames, VersionFolderNames)
{
    struct Case
    {
        QString version;
        bool usable;
    };
    const Case cases[] = {
        {"2.0", true},
        {"1.2.0.5", true},
        {"2.0-beta_1", true},
        {"新版 2.0", true},
        {"backup", true},
        {"bak", false},
        {"BAK", false},
        {"RUZuroRuzazaDir", false},
        {"ruzuroruzazadir", false},
        {"RUZuroRuzaza_Old.exe", false},
        {"TLClient_NewDirConstructure", false},
        {"TLClient_OldDirConstructure", false},
        {"TLClient.exe", false},
        {"TLClientRemain.exe", false},
        {"start.ini", false},
        {"VersionRecord.ini", false},
        {"RecordOldFilePath.ini", false},
        {"DownUpdateLog", false},
        {"log.dat", false},
        {"MD", false},
        {"trader", false},
        {"无权限", false},
        {"替换_模拟盘", false},
        {"2.0_old", false},
        {"2.0_bak", false},
        {"2.0.bak", false},
        {"CON", false},
        {"nul.txt", false},
        {"com1", false},
        {"2.0.", false},
        {"2.0 ", false},
        {".", false},
        {"..", false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:", false},
        {"a*b", false},
        {QStringLiteral("a\tb"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reservednames::IsUsableVersionFolderName(c.version), c.usable) << c.version.toStdString();
}

TEST(ReservedNames, OnlyTheUpdatersOwnNameReplacesIt)
{
    EXPECT_TRUE(reservednames::IsUsableUpdaterName("RUZuroRuzaza.exe"));
    for (const QString name : {"RUZuroRuzaza_Old.exe", "ruzuroruzaza.exe", "selfupdate.ini", "productNew.ini",
                               "other.exe", "../RUZuroRuzaza.exe", "sub/RUZuroRuzaza.exe", ""})
        EXPECT_FALSE(reservednames::IsUsableUpdaterName(name)) << name.toStdString();
}
