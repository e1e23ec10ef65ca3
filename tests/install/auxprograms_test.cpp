// The clean-up programs shipped with a client version, run one after the other to their end.
#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A program that notes its name, argument count and working folder in ran.txt of its working
// folder, pauses, and notes its end.
QByteArray NotingProgram(const QByteArray& name)
{
    return "#!/bin/sh\necho \"" + name + " $# $(pwd -P)\" >> ran.txt\nsleep 0.2\necho \"" + name +
           " end\" >> ran.txt\n";
}

class AuxProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.m_pLog = m_log.Log();
        m_engine.m_strNewVersionDir = m_tmp.path() + "/Mirabo Client/2.0";
        QDir().mkpath(Version());
    }
    QString Version() const { return m_engine.m_strNewVersionDir; }
    void Ship(const char* program, QFile::Permissions permissions)
    {
        const QString path = Version() + "/" + program;
        WriteFile(path, NotingProgram(QByteArray(program)));
        QFile::setPermissions(path, permissions);
    }
    QByteArray Ran(const QByteArray& name) const
    {
        return name + " 0 " + QFileInfo(Version()).canonicalFilePath().toLocal8Bit() + "\n" + name + " end\n";
    }

    QTemporaryDir m_tmp;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
};

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

TEST_F(AuxProgramsTest, BothProgramsRunInTheVersionFolderEachToItsEnd)
{
    Ship("clearOld.exe", kExecutable);
    Ship("sqlconsole.exe", kExecutable);
    m_engine.RunCmd();
    EXPECT_EQ(ReadFile(Version() + "/ran.txt"), Ran("clearOld.exe") + Ran("sqlconsole.exe"));
    EXPECT_TRUE(m_log.Has(4, "RunCmd [" + (Version() + "/clearOld.exe").toLocal8Bit() + "]"));
    EXPECT_TRUE(m_log.Has(4, "RunCmd [" + (Version() + "/sqlconsole.exe").toLocal8Bit() + "]"));
}

// A clearOld.exe that is missing, or that cannot be started, is skipped without a word beyond
// its RunCmd line.
TEST_F(AuxProgramsTest, AClearOldThatCannotRunIsSkippedQuietly)
{
    for (const bool bPresent : {false, true}) {
        SCOPED_TRACE(bPresent ? "not executable" : "missing");
        QFile::remove(Version() + "/ran.txt");
        if (bPresent)
            Ship("clearOld.exe", QFile::ReadOwner | QFile::WriteOwner);
        Ship("sqlconsole.exe", kExecutable);
        LogCapture log;
        m_engine.m_pLog = log.Log();
        m_engine.RunCmd();
        EXPECT_EQ(ReadFile(Version() + "/ran.txt"), Ran("sqlconsole.exe"));
        EXPECT_EQ(log.Messages(), QList<QByteArray>({"RunCmd [" + (Version() + "/clearOld.exe").toLocal8Bit() + "]",
                                                     "RunCmd [" + (Version() + "/sqlconsole.exe").toLocal8Bit() + "]"}));
    }
}
