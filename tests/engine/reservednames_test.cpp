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
    // Reserved names are refused in any case ("bak", "BAK") but as whole names: "backup" passes.
    // The endings "_old", "_bak" and ".bak" are refused after any stem shown here, while another
    // underscore, as in "2.0-beta_1", is fine. Device names are refused with an extension too
    // ("nul.txt"), and so are names that are a path or hold a separator.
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
        {"ReleaseRecord.ini", false},
        {".5", false},
        {" 2.0", false},
        {"conout$", false},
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
    // Unlike the folder names above, this name must match exactly: the lower-case spelling is
    // refused, and so is the right name behind a folder.
    EXPECT_TRUE(reservednames::IsUsableUpdaterName("RUZuroRuzaza.exe"));
    // The list holds C strings; each one is converted to a QString of its own for the loop.
    for (const QString name : {"RUZuroRuzaza_Old.exe", "ruzuroruzaza.exe", "selfupdate.ini", "productNew.ini",
                               "other.exe", "../RUZuroRuzaza.exe", "sub/RUZuroRuzaza.exe", ""})
        EXPECT_FALSE(reservednames::IsUsableUpdaterName(name)) << name.toStdString();
}

// The one name rule of the publisher and the updater, and why a name fails it.
TEST(ReservedNames, PortableNamesAndWhyOthersAreNot)
{
    struct Case
    {
        QString name;
        const char* why; // null: a portable name
    };
    // Some names break several rules, and the reason expected shows which one comes first: ".."
    // also begins with a dot but is reported as a folder, while "..." falls to the rule on dots
    // and spaces. For device names the part before the first dot counts, so "com1.tar.gz" is
    // refused for "com1".
    const Case cases[] = {
        {"TLClient.exe", nullptr},
        {"quote.dll", nullptr},
        {"新增 插件", nullptr},
        {"a.b.c", nullptr},
        {"", "it is empty"},
        {QStringLiteral("a\r\nb"), "it holds a control character"},
        {QStringLiteral("a\x7f"), "it holds a control character"},
        {"a\\b", "it holds a character Windows refuses in names (/ \\ : * ? \" < > |)"},
        {"a/b", "it holds a character Windows refuses in names (/ \\ : * ? \" < > |)"},
        {"a?", "it holds a character Windows refuses in names (/ \\ : * ? \" < > |)"},
        {".", "it names a folder itself"},
        {"..", "it names a folder itself"},
        {".profile", "it begins or ends with a dot or a space"},
        {"x.", "it begins or ends with a dot or a space"},
        {"...", "it begins or ends with a dot or a space"},
        {" x", "it begins or ends with a dot or a space"},
        {"x ", "it begins or ends with a dot or a space"},
        {"AUX", "it is a Windows device name"},
        {"Lpt9.dll", "it is a Windows device name"},
        {"com1.tar.gz", "it is a Windows device name"},
    };
    for (const Case& c : cases) {
        const char* why = reservednames::WhyNotAPortableName(c.name);
        // Compared as strings because two char pointers would be compared by address. Null gets a
        // word of its own first, since a std::string must not be made from a null pointer.
        EXPECT_EQ(why == nullptr ? std::string("portable") : std::string(why),
                  c.why == nullptr ? std::string("portable") : std::string(c.why))
            << reservednames::PrintableName(c.name).toStdString();
    }
    // Each control character becomes a backslash, an x and two hex digits, so the name stays on
    // one line when it is printed.
    EXPECT_EQ(reservednames::PrintableName(QStringLiteral("a\r\nb")), "a\\x0d\\x0ab");
}
