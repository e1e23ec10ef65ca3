#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"

#include <QSettings>

using pathutil::LastComponentOf;
using pathutil::ParentOf;

namespace {

// Points the launcher at the client folder; other keys of start.ini stay as they are.
void WriteStartIni(const QString& iniPath, const QString& clientFolderName)
{
    QSettings startIni(iniPath, QSettings::IniFormat);
    startIni.setIniCodec("UTF-8");
    startIni.setValue(QStringLiteral("path/ver"), clientFolderName);
    startIni.setValue(QStringLiteral("path/name"), QStringLiteral("TLClient.exe"));
    startIni.sync();
}

} // namespace

void CTalvoUpdateImp::RefreshStartCfg()
{
    const QString root = ParentOf(m_strClientDir);
    CopyFile(m_strClientDir + QStringLiteral("/Start.exe"), root + QStringLiteral("/Start.exe"));
    CopyFile(m_strClientDir + QStringLiteral("/Start.exe.manifest"), root + QStringLiteral("/Start.exe.manifest"));
    WriteStartIni(root + QStringLiteral("/start.ini"), LastComponentOf(m_strClientDir));
}

int CTalvoUpdateImp::SaveStartCfg()
{
    const QString root = ParentOf(m_strNewVersionDir);
    CopyFile(m_strNewVersionDir + QStringLiteral("/Start.exe"), root + QStringLiteral("/Start.exe"));
    CopyFile(m_strNewVersionDir + QStringLiteral("/Start.exe.manifest"),
             root + QStringLiteral("/Start.exe.manifest"));
    const QString iniFolder = m_updateMode ? root : m_strInstallPath;
    WriteStartIni(iniFolder + QStringLiteral("/start.ini"), LastComponentOf(m_strNewVersionDir));
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(80);
    return 0;
}
