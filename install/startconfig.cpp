#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/files.h"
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

} // namespace

// Points the launcher at the client folder; other keys of start.ini stay as they are. The profile
// writer puts the whole new file in place with one rename and flushes the folder after it: the
// launcher finds the old or the new folder name at every instant, also after a power cut. The
// launcher reads the file with the system's profile functions, in the encoding written here.
void CTalvoUpdateImp::WriteStartIni(const QString& iniPath, const QString& clientFolderName)
{
    // Only these two lines change: the launcher's other keys keep their bytes.
    platform::WritePrivateProfileStrings(
        QStringLiteral("path"),
        {qMakePair(QStringLiteral("ver"), clientFolderName), qMakePair(QStringLiteral("name"), QStringLiteral("TLClient.exe"))},
        iniPath, platform::ProfileEncoding::System);
}

QString CTalvoUpdateImp::LaunchedFolder(const QString& root) const
{
    CIniReader start;
    if (!start.Load(root + QStringLiteral("/start.ini"), platform::ProfileEncoding::System))
        return QString();
    const QString name = start.Value(QStringLiteral("path"), QStringLiteral("ver"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return QString();
    return root + QLatin1Char('/') + name;
}

bool CTalvoUpdateImp::NamedByStartIni(const QString& folder) const
{
    const QString launched = LaunchedFolder(ParentOf(folder));
    if (launched.isEmpty() || !QFileInfo::exists(folder))
        return false;
    return QFileInfo(launched).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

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
