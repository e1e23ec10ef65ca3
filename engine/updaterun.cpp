#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;
using pathutil::ParentOf;

using pathutil::DoubledBackslashes;

int CTalvoUpdateImp::UpdateRunBody()
{
    if (m_installNow)
        return InstallFiles();
    if (RecordVersionFolder(m_strClientDir) == -1)
        return -1;
    RemoveOldLayoutLeftoversBeforeRun();
    emit SIGNAL_UPDATE_START();

    if (CheckSelfUpdate() == -1) {
        Trace(1, "<error>Get selfupdate files fail.");
        m_checkDone = false;
        return -1;
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(15);
    if (!m_selfUpdatePending) {
        m_checkWithinRun = true;
        const int checked = CheckUpdate();
        m_checkWithinRun = false;
        if (checked != 1) {
            // A check that could not prepare the new version folder (-1) ends the run as well:
            // the install phase would otherwise work on a folder that does not exist and then
            // remove the old layout's folders, the running client's among them.
            Trace(1, "CheckUpdate fail[%d]", checked);
            if (checked == -1)
                emit SIGNAL_INSTALL_FAIL(QString());
            return -1;
        }
    }
    if (!FetchAndUnpack())
        return -1;
    if (m_selfUpdatePending) {
        // Ends the process once the new updater runs; returns when it could not be put in place,
        // having put the previous one back and reported the failure.
        const int finished = FinishSelfUpdate();
        if (finished != 0)
            m_checkDone = false;
        return finished;
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(50);
    if (m_askBeforeInstall) {
        emit SIGNAL_TIPINSTALL();
        return 0;
    }
    return RunInstallPhase(InstallPhase::InlineInUpdateRun);
}

int CTalvoUpdateImp::InstallFilesBody()
{
    emit SIGNAL_INSTALL_START();
    return RunInstallPhase(InstallPhase::AfterQuestion);
}

// What the old layout, an earlier self-update and runs stopped half-way left behind.
void CTalvoUpdateImp::RemoveOldLayoutLeftoversBeforeRun()
{
    RemoveStoppedRunLeftovers();
    const QString root = ParentOf(m_strClientDir);
    const QString oldUpdaterDir = root + QStringLiteral("/RUZuroRuzazaDir");
    if (!root.isEmpty() && QFileInfo(oldUpdaterDir).isDir()) {
        Trace(3, "start to removeRecursively.path[%s]", Local(oldUpdaterDir).constData());
        pathutil::RemoveTree(oldUpdaterDir);
    }
    // A folder named log.dat is asked to go as a file, which leaves it in place; a file of that
    // name is the user's and stays.
    const QString logDat = root + QStringLiteral("/log.dat");
    if (!root.isEmpty() && QFileInfo(logDat).isDir()) {
        Trace(3, "start to remove. path[%s]", Local(logDat).constData());
        platform::RemoveFile(logDat);
    }
    const QString oldUpdater = m_strClientDir + QStringLiteral("/RUZuroRuzaza_Old.exe");
    if (QFileInfo::exists(oldUpdater)) {
        Trace(3, "start to remove. path[%s]", Local(oldUpdater).constData());
        platform::RemoveFile(oldUpdater);
    }
}

// The download list, the packages, the staging folder.
bool CTalvoUpdateImp::FetchAndUnpack()
{
    const int listed = GetUpdateFiles();
    if (listed != 0) {
        Trace(1, "GetUpdateFiles fail.[%d]", listed);
        RemoveVersionFolderMadeForNothing();
        return FailRun(QString());
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(20);
    emit SIGNAL_INSTALL_START();
    const int downloaded = DownloadFiles();
    if (downloaded != 0) {
        Trace(1, "<error>Download files fail.[%d]", downloaded);
        RemoveVersionFolderMadeForNothing();
        return FailRun(QStringLiteral("因未成功下载文件,"));
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(40);
    const int unpacked = UnZipFile();
    if (unpacked != 0) {
        Trace(1, "UnZipFile fail.[%d]", unpacked);
        RemoveVersionFolderMadeForNothing();
        return FailRun(QString());
    }
    return true;
}

bool CTalvoUpdateImp::FailRun(const QString& text)
{
    emit SIGNAL_INSTALL_FAIL(text);
    m_checkDone = false;
    return false;
}

int CTalvoUpdateImp::RunInstallPhase(InstallPhase phase)
{
    const bool inlineRun = phase == InstallPhase::InlineInUpdateRun;
    if (!BuildNewVersion(inlineRun)) {
        FailRun(QString());
        return -1;
    }
    // The commit point: start.ini names the new version from here on.
    SaveStartCfg();
    KeepInstalledRelease(releaseinfo::Kind::Update, m_strNewVersionDir + QStringLiteral("/productNew.ini"));
    GenerateShortcut();
    m_checkDone = false;
    RunCmd();
    // From here on the new version runs whatever fails: every step is clean-up a later run
    // repeats, and the run ends with its success.
    const bool oldFilesRemoved = ProcessOldFileRecords();
    if (!oldFilesRemoved)
        Trace(1, "<error>RecordOldFilePath.ini cannot be opened: the old layout's files, the run folder and the "
                 "conversion folder stay for the next run. path[%s]",
              Local(ParentOf(m_strClientDir) + QStringLiteral("/RecordOldFilePath.ini")).constData());

    const QString root = ParentOf(m_strNewVersionDir);
    const QString launcher = root + QStringLiteral("/TLClient.exe");
    if (inlineRun)
        Trace(1, "tmpCmdPath:[%s]", Local(launcher).constData());
    if (oldFilesRemoved && QFileInfo(m_strRunDir).isDir())
        pathutil::RemoveTree(m_strRunDir);
    if (oldFilesRemoved && inlineRun) {
        RemoveConversionFolder(root);
        deleteSpecialDir();
    }
    CreateStartMenuShortcuts(launcher);
    addToUninstallRegistry(m_strProductName, DoubledBackslashes(root),
                           DoubledBackslashes(m_strNewVersionDir + QStringLiteral("/RUZuroRuzazaDir")));
    if (!inlineRun)
        Trace(3, "run path[%s]", Local(launcher).constData());
    emit SIGNAL_INSTALL_SUCCESS(launcher);
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(100);
    return 0;
}

// Everything the new version folder must hold before start.ini may name it: the packages, the
// unchanged packages and the user's files carried over, the manifest, the broker id, an updater;
// then one flush of the whole folder. False (logged) when the version would not start.
bool CTalvoUpdateImp::BuildNewVersion(bool bInlineRun)
{
    if (!StartVersionFolderAfresh())
        return false;
    // An earlier install phase of this process moved the staged packages away: unpack again.
    if (m_stagingUsed) {
        pathutil::RemoveTree(m_strRunDir + QStringLiteral("/unzipTmp"));
        m_stagingUsed = false;
        if (UnZipFile() != 0)
            return false;
    }
    if (bInlineRun)
        copySpecialDir();
    CopyINIFiles();
    CopyEssentialFiles();
    const int installed = InstallStagedFiles();
    if (installed != 0) {
        if (bInlineRun)
            Trace(1, "<error>Install files fail.[%d]", installed);
        else
            Trace(1, "<error>Install files fail.");
        return false;
    }
    copyAllNoNeedUpdateDicFiles();
    CopyFile(m_strRunDir + QStringLiteral("/productNew.ini"), m_strNewVersionDir + QStringLiteral("/productNew.ini"));
    CarryUpdaterOver();
    if (bInlineRun)
        SaveBrokerId();
    if (!NewVersionIsComplete())
        return false;
    WriteVersionRecord();
    FlushNewVersion();
    return true;
}

// The folder that held the client right after the layout conversion is gone once a version
// folder of its own replaces it; the new version itself is never that folder.
void CTalvoUpdateImp::RemoveConversionFolder(const QString& root)
{
    const QString conversionDir = root + QStringLiteral("/TLClient_NewDirConstructure");
    if (QFileInfo(conversionDir).isDir() &&
        QFileInfo(conversionDir).canonicalFilePath() != QFileInfo(m_strNewVersionDir).canonicalFilePath())
        pathutil::RemoveTree(conversionDir);
}

void CTalvoUpdateImp::SaveBrokerId()
{
    const QString updateNew = m_strNewVersionDir + QStringLiteral("/updateNew.ini");
    CIniReader current;
    current.Load(updateNew, platform::ProfileEncoding::Utf8);
    if (!current.Value(QStringLiteral("url"), QStringLiteral("id")).isEmpty())
        return;
    const QString updateIni = m_strNewVersionDir + QStringLiteral("/update.ini");
    QString brokerId = QString::fromLocal8Bit(m_strBrokerId.c_str());
    if (QFileInfo::exists(updateIni)) {
        CIniReader fallback;
        fallback.Load(updateIni, platform::ProfileEncoding::Utf8);
        brokerId = fallback.Value(QStringLiteral("url"), QStringLiteral("id"));
    }
    platform::WritePrivateProfileString(QStringLiteral("url"), QStringLiteral("id"), brokerId, updateNew,
                                        platform::ProfileEncoding::Utf8);
}
