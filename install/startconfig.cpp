#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/privateprofile.h"

#include <QFileInfo>

using pathutil::LastComponentOf;
using pathutil::ParentOf;

namespace {

// Replaces the root's launcher file with the one of a client folder. A client folder without it
// leaves the root's launcher in place: replacing would set it aside with nothing to take its place.
void CopyLauncherFile(CTalvoUpdateImp& engine, const QString& fromFolder, const QString& root, const char* name)
{
    const QString source = fromFolder + QLatin1Char('/') + QLatin1String(name);
    if (QFileInfo::exists(source))
        engine.CopyFile(source, root + QLatin1Char('/') + QLatin1String(name));
}

// Points the launcher at the client folder; other keys of start.ini stay as they are.
void WriteStartIni(const QString& iniPath, const QString& clientFolderName)
{
    // Only these two lines change: the launcher's other keys keep their bytes.
    platform::WritePrivateProfileStrings(
        QStringLiteral("path"),
        {qMakePair(QStringLiteral("ver"), clientFolderName), qMakePair(QStringLiteral("name"), QStringLiteral("TLClient.exe"))},
        iniPath);
}

} // namespace

void CTalvoUpdateImp::RefreshStartCfg()
{
    const QString root = ParentOf(m_strClientDir);
    CopyLauncherFile(*this, m_strClientDir, root, "Start.exe");
    CopyLauncherFile(*this, m_strClientDir, root, "Start.exe.manifest");
    WriteStartIni(root + QStringLiteral("/start.ini"), LastComponentOf(m_strClientDir));
}

int CTalvoUpdateImp::SaveStartCfg()
{
    const QString root = ParentOf(m_strNewVersionDir);
    CopyLauncherFile(*this, m_strNewVersionDir, root, "Start.exe");
    CopyLauncherFile(*this, m_strNewVersionDir, root, "Start.exe.manifest");
    const QString iniFolder = m_updateMode ? root : m_strInstallPath;
    WriteStartIni(iniFolder + QStringLiteral("/start.ini"), LastComponentOf(m_strNewVersionDir));
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(80);
    return 0;
}
