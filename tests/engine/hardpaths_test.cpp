// Whole install and update runs in the folders users have: Chinese names, spaces, letters beyond
// the ANSI code page, and paths beyond the classic 260-character limit.
#include "engine/runfixture.h"

#include "platform/files.h"
#include "platform/privateprofile.h"
#include "support/talvolog.h"
#include "support/talvozipper.h"

#include <QDir>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// One folder to run in. The folder can hold letters that a test name may not, so each case also
// carries a plain ASCII name.
struct HardPath
{
    // Used for the printed parameter and as the suffix of the test name, so it must be unique and
    // hold only ASCII letters, digits and underscores.
    const char* name;
    QString folder; // below the test's temporary folder
};

// GoogleTest finds this through the namespace of HardPath. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const HardPath& path, std::ostream* out)
{
    *out << path.name;
}

QString LongFolder()
{
    // 329 characters with the temporary folder in front of it, as a user's deep documents folder.
    QString folder = QStringLiteral("深层");
    // Each round adds 20 characters: the slash, seven Chinese characters, a space and "long
    // folder". Starting at 2, the loop stops after 15 rounds at 302. The length comes from many
    // short components, so none of them reaches a file system's limit for a single name.
    while (folder.size() < 300)
        folder += QStringLiteral("/很长的文件夹名 long folder");
    return folder;
}

// Every path a test uses hangs below Base(), so the installer, the installation, the log and the
// archive all meet the same difficult folder.
class HardPathRunTest : public RunFixture, public ::testing::WithParamInterface<HardPath>
{
protected:
    // "@longest" stands for the longest folder the install page accepts.
    QString Base() const
    {
        // The longest folder depends on the length of the temporary folder, which is known only
        // once the fixture exists. The parameter therefore holds a marker that is resolved here.
        if (GetParam().folder != QLatin1String("@longest"))
            return m_tmp.path() + "/" + GetParam().folder;
        QString base = m_tmp.path();
        // sizeof counts the closing zero, so this subtracts 8 and adds 1, leaving room for exactly
        // the 7 characters of "/Mirabo".
        const int wanted = platform::LongestInstallFolder() - int(sizeof "/Mirabo") + 1;
        // A round adds a slash and up to 60 characters, cut so that the last round lands exactly
        // on wanted. With 100 characters to go it adds 61, then 39. The repeated text is 84
        // characters long, so left(60) has enough to take.
        while (base.size() < wanted)
            base += "/" + QString("长路径 long folder name ").repeated(4).left(std::min(60, wanted - base.size() - 1));
        return base;
    }
    QString InstallPath() const { return Base() + "/Mirabo"; }
};

} // namespace

TEST_P(HardPathRunTest, InstallThenUpdateEndInTheNewVersion)
{
    // The "@longest" case is exactly as long as the limit and is not skipped. A fixed folder is
    // skipped only where the platform's limit is below its length.
    if (InstallPath().size() > platform::LongestInstallFolder())
        GTEST_SKIP() << "the install page refuses this folder (InstallPathTest.too_long)";
    ASSERT_TRUE(m_server.Started());
    ASSERT_TRUE(QDir().mkpath(Base()));
    // The installer also lies below Base(), so both its own folder and the target have the
    // difficult name.
    const QString installer = Base() + "/Download/Mirabo";
    m_engine.SetAppDir(installer + "/RUZuroRuzazaDir");
    m_engine.SetClientDir(installer);
    ASSERT_EQ(m_engine.InitInstall("42", m_server.Address(), 0), 0);
    m_engine.SetLog(m_log.Log());
    m_engine.SetInstallPath(InstallPath());
    m_engine.SetProductName("Mirabo");
    // The package brings an updater folder because the second half of the test runs the update
    // from 1.0/RUZuroRuzazaDir.
    PublishRelease(2, "1.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 1.0", 0100755},
                                                   {"数据/行情 Kőrösi.dat", "quotes", 0100644},
                                                   {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater", 0100755}}}});
    ASSERT_EQ(m_engine.Load(), 0) << m_log.Messages().join("\n").toStdString();
    ASSERT_EQ(m_success.count(), 1);
    EXPECT_EQ(ReadFile(InstallPath() + "/1.0/数据/行情 Kőrösi.dat"), "quotes");
    CIniReader start;
    start.Load(InstallPath() + "/start.ini", platform::ProfileEncoding::System);
    EXPECT_EQ(start.Value("path", "ver"), "1.0");

    // The installed client updates itself in the same folder.
    const QString client = InstallPath() + "/1.0";
    // No package holds this file, so it can only reach the 2.0 folder by being carried over from
    // 1.0.
    WriteFile(client + "/trader 用户.ini", "[account]\r\nlast=8801\r\n");
    // The updater query gets a version 0 without file entries, which leaves the client as the only
    // thing to update.
    m_server.SetManifest("42", 1, "[files]\r\nversion=0\r\n");
    PublishRelease(0, "2.0", {{"mirabo_core.zip", {{"TLClient.exe", "client 2.0", 0100755},
                                                   {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater 2", 0100755}}}});
    // The update gets an engine of its own, so nothing the installing engine holds in its members
    // can help it.
    CTalvoUpdateImp update;
    QSignalSpy updated(&update, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS);
    update.SetUpdateMode(true);
    update.SetAppDir(client + "/RUZuroRuzazaDir");
    update.SetClientDir(client);
    update.SetProductName("Mirabo");
    ASSERT_EQ(update.InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
    update.m_updateInfoShown = true;
    EXPECT_EQ(update.UpdateRun(), 0) << m_log.Messages().join("\n").toStdString();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(ReadFile(InstallPath() + "/2.0/TLClient.exe"), "client 2.0");
    EXPECT_EQ(ReadFile(InstallPath() + "/2.0/trader 用户.ini"), "[account]\r\nlast=8801\r\n");
    // The same reader is loaded again, so the next check also needs Load to replace the 1.0 it
    // read before.
    start.Load(InstallPath() + "/start.ini", platform::ProfileEncoding::System);
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
}

// The log file goes into the installation's log folder whatever its name.
TEST_P(HardPathRunTest, TheLogFileIsWritten)
{
    const QString folder = InstallPath() + "/DownUpdateLog";
    ASSERT_TRUE(QDir().mkpath(folder));
    Talvo_Log log(0);
    log.SetMainDir(QDir::toNativeSeparators(folder).toLocal8Bit().constData());
    log.Init("RUZuroRuzaza", 1000);
    log.Trace(1, "<app>started in [%s]", folder.toLocal8Bit().constData());
    // The log file's name is not assumed. The folder was empty before, so the one file in it must
    // be the log.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The text is compared only up to the bracket, since the folder after it is written in the
    // local 8-bit encoding.
    EXPECT_TRUE(ReadFile(folder + "/" + files.first()).contains("<app>started in ["));
}

// Each folder runs through all the TEST_P bodies of the class, including the one defined below
// this point.
INSTANTIATE_TEST_SUITE_P(Folders, HardPathRunTest,
                         ::testing::Values(HardPath{"ChineseWithSpaces", QStringLiteral("用户 测试/很长的文件夹名")},
                                           HardPath{"ClientFolder", QStringLiteral("客户 目录")},
                                           HardPath{"LatinExtended", QStringLiteral("Program Files/Kőrösi Ünal")},
                                           HardPath{"Long", LongFolder()},
                                           HardPath{"LongestAccepted", QStringLiteral("@longest")}),
                         [](const ::testing::TestParamInfo<HardPath>& info) { return std::string(info.param.name); });

// The archive is opened and unpacked where the folder's name needs the wide calls.
TEST_P(HardPathRunTest, AnArchiveUnpacksIntoTheFolder)
{
    const QString archive = Base() + "/包 Kőrösi.zip";
    // The entry lies in a folder with a Chinese name that is not created beforehand, so unpacking
    // has to make it below the target.
    ASSERT_TRUE(testsupport::MakeZip(archive, {{"目录/TLClient.exe", "client", 0100755}}));
    const QString target = Base() + "/解压";
    ASSERT_TRUE(QDir().mkpath(target));
    CTalvoZipper zipper;
    EXPECT_EQ(zipper.UnCompressZipFile(QDir::toNativeSeparators(archive).toLocal8Bit().constData(),
                                       QDir::toNativeSeparators(target).toLocal8Bit().constData()),
              CTalvoZipper::Ok);
    EXPECT_EQ(ReadFile(target + "/目录/TLClient.exe"), "client");
}
