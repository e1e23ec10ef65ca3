// The uninstall entry on Windows: a key of the current user's list of installed programs,
// checked with the registry functions themselves.
#include "engine/talvoupdateimp.h"
#include "platform/registry.h"

#include "common/logcapture.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Ends in a backslash so that a product name can be appended directly.
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A product name of this test process alone, so that parallel runs do not meet.
QString ProductName(const char* stem)
{
    // The stem "Mirabo" in process 4321 gives "Mirabo测试4321".
    return QStringLiteral("%1测试%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
}

std::wstring KeyOf(const QString& product)
{
    return kUninstallKey + product.toStdWString();
}

// The REG_SZ value as stored, read with RegGetValueW; empty when there is none.
QString RegistryText(const QString& product, const wchar_t* name)
{
    wchar_t text[1024] = {};
    // Counts bytes, not characters: 2048 on the way in, and the call overwrites it with the size
    // it found. A value of another type than REG_SZ fails the call and reads as empty.
    DWORD size = sizeof text;
    if (::RegGetValueW(HKEY_CURRENT_USER, KeyOf(product).c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return QString();
    return QString::fromWCharArray(text);
}

// Opens the key and never creates it, so asking does not change the answer.
bool KeyExists(const QString& product)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyOf(product).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Removes the key with everything below it, at the start and at the end of a test.
class RegistryKeyGuard
{
public:
    // Removing at the start as well clears a key left by an earlier run that had the same process
    // id.
    explicit RegistryKeyGuard(QString product) : m_product(std::move(product)) { Remove(); }
    ~RegistryKeyGuard() { Remove(); }

private:
    // The result is ignored, since a key that is not there needs no removal.
    void Remove() { ::RegDeleteTreeW(HKEY_CURRENT_USER, KeyOf(m_product).c_str()); }
    QString m_product;
};

} // namespace

TEST(RegistryOnWindows, TheEngineWritesTheUninstallValuesIntoTheCurrentUsersKey)
{
    const QString product = ProductName("Mirabo");
    // Set up before the engine writes, so the key also goes when an ASSERT leaves the test early.
    RegistryKeyGuard guard(product);
    // Declared before the engine and therefore destroyed after it, so the log outlives its user.
    LogCapture log;
    CTalvoUpdateImp engine;
    engine.m_pLog = log.Log();
    // These are raw strings, so each doubled backslash really is two characters, and the engine
    // must store them unchanged.
    engine.addToUninstallRegistry(product, R"(C:\\Mirabo)", R"(C:\\Mirabo\\2.0\\RUZuroRuzazaDir)");

    ASSERT_TRUE(KeyExists(product));
    // The quotes belong to the stored value. The single backslash before TLUnInstall.exe is the
    // one the engine adds itself.
    const QString commandLine = R"("C:\\Mirabo\\2.0\\RUZuroRuzazaDir\TLUnInstall.exe")";
    const struct { const wchar_t* name; QString expected; } rows[] = {
        {L"InstallLocation", R"(C:\\Mirabo)"},
        {L"DisplayIcon", commandLine},
        {L"Publisher", QStringLiteral("Talvo信息技术股份有限公司")},
        {L"HelpLink", QStringLiteral("http://www.talvo.com")},
        {L"DisplayName", product},
        {L"DisplayVersion", QStringLiteral("1.0.0.1")},
        {L"UninstallString", commandLine},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RegistryText(product, row.name), row.expected) << QString::fromWCharArray(row.name).toStdString();
}

TEST(RegistryOnWindows, RegisteringAgainOverwritesTheSameKey)
{
    const QString product = ProductName("Again");
    RegistryKeyGuard guard(product);
    LogCapture log;
    CTalvoUpdateImp engine;
    engine.m_pLog = log.Log();
    engine.addToUninstallRegistry(product, R"(C:\\Old)", R"(C:\\Old\\1.0\\RUZuroRuzazaDir)");
    // Same product, other folders: both values read below must come from this second call.
    engine.addToUninstallRegistry(product, R"(C:\\New)", R"(C:\\New\\2.0\\RUZuroRuzazaDir)");
    EXPECT_EQ(RegistryText(product, L"InstallLocation"), R"(C:\\New)");
    EXPECT_EQ(RegistryText(product, L"UninstallString"), R"("C:\\New\\2.0\\RUZuroRuzazaDir\TLUnInstall.exe")");
}

TEST(RegistryOnWindows, NamesThatAreNoKeyOfTheirOwnOpenNothing)
{
    // An empty name would address the Uninstall key itself, and "a\b" a key b below another key a.
    // None of these names is a single key of its own.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\\b"),
                                QStringLiteral("a/b")})
        EXPECT_EQ(platform::OpenUninstallEntry(name), nullptr) << name.toStdString();
    // Creating "a\b" would have made a on the way, so its absence shows that the name was refused
    // before the registry was changed.
    EXPECT_FALSE(KeyExists(QStringLiteral("a")));
}
