// The uninstall entry of the current user: an INI file per product in the user's config folder.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/userfolders.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Each test lets the engine write an entry and reads it back from disk through a separate
// QSettings, so the checks see what was stored, not what the engine holds.
class RegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override { m_engine.m_pLog = m_log.Log(); }
    QString EntryFolder() const { return m_user.Config() + "/RUZuroRuzaza/Uninstall"; }
    QString Value(const QString& product, const char* name) const
    {
        QSettings entry(EntryFolder() + "/" + product + ".ini", QSettings::IniFormat);
        // The codec has to be set before the first read, or the Chinese publisher and product
        // texts could be decoded wrongly.
        entry.setIniCodec("UTF-8");
        return entry.value(QLatin1String(name)).toString();
    }

    // Members are destroyed in reverse order, so the engine goes before the log it points to.
    UserFolders m_user;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

} // namespace

// The callers hand over folders with every "/" already doubled into backslashes; the texts are
// stored as they are.
TEST_F(RegistrationTest, TheEntryHoldsTheProgramsValues)
{
    const QString location = R"(D:\\Mirabo)";
    const QString uninstaller = R"(D:\\Mirabo\\2.0\\RUZuroRuzazaDir)";
    // The quotes belong to the stored value, and the program name is joined with a single
    // backslash although the folder's own separators are doubled.
    const QString commandLine = R"("D:\\Mirabo\\2.0\\RUZuroRuzazaDir\TLUnInstall.exe")";
    m_engine.addToUninstallRegistry("Mirabo", location, uninstaller);

    EXPECT_EQ(Value("Mirabo", "InstallLocation"), location);
    EXPECT_EQ(Value("Mirabo", "DisplayIcon"), commandLine);
    EXPECT_EQ(Value("Mirabo", "UninstallString"), commandLine);
    EXPECT_EQ(Value("Mirabo", "Publisher"), "Talvo信息技术股份有限公司");
    EXPECT_FALSE(Value("Mirabo", "HelpLink").isEmpty());
    EXPECT_EQ(Value("Mirabo", "DisplayName"), "Mirabo");
    EXPECT_EQ(Value("Mirabo", "DisplayVersion"), "1.0.0.1");
    EXPECT_TRUE(m_log.Has(3, "addToUninstallRegistry Name[Mirabo] installpath[" + uninstaller.toLocal8Bit() +
                                 "] uninstallCmdLine[" + commandLine.toLocal8Bit() + "]"))
        << m_log.Dump();
}

TEST_F(RegistrationTest, ForwardSlashesLeftInTheFolderBecomeDoubledBackslashes)
{
    m_engine.addToUninstallRegistry("我的终端", "/opt/Mirabo", "/opt/Mirabo/2.0/RUZuroRuzazaDir");
    // Every "/" turns into two backslashes, the leading one included, while InstallLocation below
    // keeps its slashes.
    EXPECT_EQ(Value("我的终端", "UninstallString"), R"("\\opt\\Mirabo\\2.0\\RUZuroRuzazaDir\TLUnInstall.exe")");
    EXPECT_EQ(Value("我的终端", "InstallLocation"), "/opt/Mirabo");
    EXPECT_EQ(Value("我的终端", "DisplayName"), "我的终端");
}

TEST_F(RegistrationTest, RegisteringAgainOverwritesTheSameEntry)
{
    m_engine.addToUninstallRegistry("Mirabo", R"(D:\\Mirabo)", R"(D:\\Mirabo\\1.0\\RUZuroRuzazaDir)");
    m_engine.addToUninstallRegistry("Mirabo", R"(E:\\Mirabo)", R"(E:\\Mirabo\\2.0\\RUZuroRuzazaDir)");
    // The file is named after the product alone, so a new drive and version replace the values
    // instead of adding a second entry.
    EXPECT_EQ(testsupport::ListFilesBelow(m_user.Config()), QStringList{"RUZuroRuzaza/Uninstall/Mirabo.ini"});
    EXPECT_EQ(Value("Mirabo", "InstallLocation"), R"(E:\\Mirabo)");
    EXPECT_EQ(Value("Mirabo", "UninstallString"), R"("E:\\Mirabo\\2.0\\RUZuroRuzazaDir\TLUnInstall.exe")");
}

// An entry name is a file name here; one that would name another file writes nothing.
TEST_F(RegistrationTest, ANameThatIsNoPlainFileNameWritesNoEntry)
{
    // The names stand for a path that climbs out, a backslash separator, the parent folder and an
    // empty name. Each message contains its name, so lines from earlier rounds cannot satisfy a
    // later check.
    for (const QString name : {"../../autostart/x", "a\\b", "..", ""}) {
        SCOPED_TRACE(name.toStdString());
        m_engine.addToUninstallRegistry(name, R"(D:\\Mirabo)", R"(D:\\Mirabo\\2.0\\RUZuroRuzazaDir)");
        EXPECT_TRUE(m_log.Has(1, "<error>addToUninstallRegistry Name[" + name.toLocal8Bit() +
                                     "] cannot name an uninstall entry"));
    }
    // The whole home folder is searched because "../../autostart/x" would climb from
    // RUZuroRuzaza/Uninstall to autostart in the config folder, outside the entries' own folder.
    EXPECT_EQ(testsupport::ListFilesBelow(m_user.Home()), QStringList());
}

// A write the store refuses (here a file where the entries' folder belongs) is logged as a
// failure, not as done.
TEST_F(RegistrationTest, AnEntryThatCannotBeWrittenIsLoggedAsAFailure)
{
    testsupport::WriteFile(EntryFolder(), "a file where the folder belongs");
    m_engine.addToUninstallRegistry("Mirabo", R"(D:\\Mirabo)", R"(D:\\Mirabo\\2.0\\RUZuroRuzazaDir)");
    bool failureLogged = false;
    // Only the start of the message and "not written" are compared, which leaves the text between
    // them free to change.
    for (const LogLine& line : m_log.Lines())
        failureLogged = failureLogged || (line.nLevel == 1 && line.text.rfind("<error>addToUninstallRegistry Name[Mirabo]", 0) == 0 &&
                                          line.text.find("not written") != std::string::npos);
    EXPECT_TRUE(failureLogged) << m_log.Dump();
    // The failure line begins with "<error>", so this prefix counts success lines only.
    EXPECT_EQ(m_log.CountStartingWith("addToUninstallRegistry Name[Mirabo]"), 0) << "nothing is logged as done";
}
