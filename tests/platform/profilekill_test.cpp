// A process writing start.ini, killed at random moments: the launcher must find the file whole,
// naming one of the two versions, after every kill.
#include "platform/privateprofile.h"

#include "common/childprocesses.h"
#include "common/testsupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// What talvo_profilewriter writes in turn.
const QString kVersions[] = {QStringLiteral("客户 目录 1.0 ") + QString(400, QLatin1Char('a')),
                             QStringLiteral("Kőrösi 2.0 ") + QString(400, QLatin1Char('b'))};

} // namespace

TEST(ProfileWriterKilled, StartIniIsWholeAfterEveryKill)
{
    constexpr int kKills = 40;
    QTemporaryDir tmp;
    const QString startIni = tmp.path() + "/客户 目录/start.ini";
    ASSERT_TRUE(testsupport::WriteFile(startIni, QByteArray()));
    ASSERT_TRUE(platform::WritePrivateProfileString("path", "ver", "1.0", startIni));
    // The fixed seed repeats the same delays in each run, though the writer may stand elsewhere
    // when the kill comes.
    QRandomGenerator random(18);
    int broken = 0;
    QStringList notes;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess writer;
        testsupport::childprocesses::StartWithoutTheTestsOutput(writer);
        writer.start(QStringLiteral(TALVO_PROFILEWRITER_PATH), {startIni});
        ASSERT_TRUE(writer.waitForStarted(10000));
        // bounded leaves out its upper end, so the delay is 30 to 299 ms.
        QThread::msleep(static_cast<unsigned long>(random.bounded(30, 300)));
        writer.kill();
        // The writer must be gone before the file is read. Whatever it left also stays in place as
        // the start of the next round.
        ASSERT_TRUE(writer.waitForFinished(10000));
        CIniReader reader;
        reader.Load(startIni, platform::ProfileEncoding::System);
        const QString version = reader.Value("path", "ver");
        // "1.0" is the content from before the first round and has no name key, so ver alone
        // decides. For the writer's versions the full text with its 400 letters must match and
        // name must be there, so a cut value or a lost key counts as broken.
        const bool whole = version == "1.0" ||
                           ((version == kVersions[0] || version == kVersions[1]) &&
                            reader.Value("path", "name") == "TLClient.exe");
        if (!whole) {
            ++broken;
            notes << QString("kill %1: ver [%2...] of %3 characters").arg(kill).arg(version.left(16)).arg(version.size());
        }
    }
    EXPECT_EQ(broken, 0) << notes.join("\n").toStdString();
}
