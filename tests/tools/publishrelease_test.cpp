// The release publisher and the demo client, run as a vendor would run them.
#include "common/testsupport.h"
#include "platform/privateprofile.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int RunScript(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(TALVO_SOURCE_DIR "/") + script} + arguments);
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

TEST(PublishRelease, EveryTopLevelEntryBecomesAVerifiedPackage)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunScript("tools/demo/make-client.sh", {tmp.path() + "/client", "2.0"}), 0);
    ASSERT_EQ(RunScript("tools/publish-release.sh", {tmp.path() + "/client", "2.0", tmp.path() + "/tree", "Demo", "说明"}), 0);

    CIniReader manifest;
    ASSERT_TRUE(manifest.Load(tmp.path() + "/tree/brokers/demo/productNew.ini"));
    EXPECT_EQ(manifest.Value("files", "version"), "2.0");
    ASSERT_EQ(manifest.Value("files", "count"), "4");
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        const QString section = QString("file.%1").arg(i);
        names << manifest.Value(section, "name");
        const QString package = tmp.path() + "/tree" + manifest.Value(section, "url");
        const QByteArray bytes = testsupport::ReadFile(package);
        ASSERT_FALSE(bytes.isEmpty()) << package.toStdString();
        EXPECT_EQ(manifest.Value(section, "MD5"), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(manifest.Value(section, "size").toInt(), bytes.size());
        EXPECT_EQ(manifest.Value(section, "installpath"), ".");
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"default.ini.zip", "plugins.zip", "start.exe.zip", "tlclient.exe.zip"}));
    EXPECT_TRUE(testsupport::ReadFile(tmp.path() + "/tree/brokers/demo/productNew.ini").endsWith("[updateinfo]\r\n说明\r\n"));
    EXPECT_EQ(testsupport::ReadFile(tmp.path() + "/tree/brokers/demo/install.ini"),
              testsupport::ReadFile(tmp.path() + "/tree/brokers/demo/productNew.ini"));
    CIniReader updater;
    updater.Load(tmp.path() + "/tree/brokers/demo/selfupdate.ini");
    EXPECT_EQ(updater.Value("files", "version"), "0");
}

TEST(PublishRelease, AVersionThatIsNoFolderNameIsRefused)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunScript("tools/demo/make-client.sh", {tmp.path() + "/client", "2.0"}), 0);
    EXPECT_NE(RunScript("tools/publish-release.sh", {tmp.path() + "/client", "../x", tmp.path() + "/tree", "demo"}), 0);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/tree"));
}
