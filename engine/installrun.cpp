#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFileInfo>

using pathutil::Local;

using pathutil::DoubledBackslashes;

// A first installation into m_strInstallPath: packages from the server into a version folder,
// then the launcher, the shortcuts and the uninstall entry.
int CTalvoUpdateImp::LoadBody()
{
    emit SIGNAL_UPDATE_START();
    const int slash = m_strRunDir.lastIndexOf(QLatin1Char('/'));
    m_strRunDir = m_strInstallPath + (slash >= 0 ? m_strRunDir.mid(slash) : m_strRunDir);

    if (!QFileInfo(m_strInstallPath).isDir() && !platform::MakeFolders(m_strInstallPath)) {
        Trace(1, "Load Create  folder fail, error code:[%d], path[%s]", platform::LastErrorCode(),
              Local(m_strInstallPath).constData());
        return FailInstall();
    }
    if (!QFileInfo(m_strRunDir).isDir() && !platform::MakeFolders(m_strRunDir)) {
        Trace(1, "Load Create tmp folder fail, error code:[%d]", platform::LastErrorCode());
        return FailInstall();
    }
    const int checked = CheckUpdate();
    if (checked == 0) {
        Trace(3, "<app>No need to update.");
        return -1;
    }
    if (checked == -1)
        return FailInstall(); // the version folder could not be made: nothing to install into
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(15);

    if (GetUpdateFiles() != 0) {
        Trace(1, "<error>Get update files fail.");
        return FailInstall();
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(20);
    if (DownloadFiles() != 0) {
        Trace(1, "<error>Download files fail.");
        return FailInstall(QStringLiteral("因未成功下载文件,"));
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(40);
    emit SIGNAL_INSTALL_START();
    if (UnZipFile() != 0) {
        Trace(1, "<error>Unzip files fail.");
        return FailInstall();
    }
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(50);
    if (InstallStagedFiles() != 0) {
        Trace(1, "<error>LoadInstall files fail.");
        return FailInstall();
    }
    // The version folder is complete (marker and manifest included) and on disk before start.ini
    // names it.
    if (!platform::WritePrivateProfileString(QStringLiteral("Structure"), QStringLiteral("val"),
                                             QStringLiteral("isNewDirStructure"),
                                             m_strNewVersionDir + QStringLiteral("/IsNewDirConstructure.ini"))) {
        Trace(1, "<error>Write IsNewDirConstructure.ini fail. path[%s]", Local(m_strNewVersionDir).constData());
        return FailInstall();
    }
    if (!CopyFile(m_strRunDir + QStringLiteral("/productNew.ini"), m_strNewVersionDir + QStringLiteral("/productNew.ini")))
        return FailInstall();
    // The links and the uninstall entry name the updater folder's programs: a release that ships
    // none gets the installer's own, as an update gets the running updater's.
    CarryUpdaterOver();
    if (!NewVersionIsComplete())
        return FailInstall();
    FlushNewVersion();
    SaveStartCfg();
    KeepInstalledRelease(releaseinfo::Kind::Install, m_strNewVersionDir + QStringLiteral("/productNew.ini"));
    Trace(3, "progress 80");
    GenerateShortcut();
    Trace(3, "progress 90");
    return FinishInstall();
}

// Steps after start.ini names the new version: the clean-up programs, the shortcuts and the
// uninstall entry.
int CTalvoUpdateImp::FinishInstall()
{
    RunCmd();
    const QString root = pathutil::ParentOf(m_strNewVersionDir);
    const QString launcher = root + QStringLiteral("/TLClient.exe");
    if (QFileInfo(m_strRunDir).isDir())
        pathutil::RemoveTree(m_strRunDir);
    CreateStartMenuShortcuts(launcher);
    addToUninstallRegistry(m_strProductName, DoubledBackslashes(root),
                           DoubledBackslashes(m_strNewVersionDir + QStringLiteral("/RUZuroRuzazaDir")));
    Trace(3, "run path[%s]", Local(launcher).constData());
    emit SIGNAL_INSTALL_SUCCESS(launcher);
    Trace(3, "progress 100");
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(100);
    return 0;
}

int CTalvoUpdateImp::FailInstall(const QString& text)
{
    emit SIGNAL_INSTALL_FAIL(text);
    return -1;
}
