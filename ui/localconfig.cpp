/*
 * Reads the server address and broker id from ini files, interprets the start arguments, and
 * derives the log root, the server address with its host resolved and the name of an existing
 * shortcut. The functions share no state and take their folders, arguments and resolver from the
 * caller. Reading is free of side effects except in update mode, which may write a missing id back
 * to disk.
 */
#include "ui/localconfig.h"

#include "platform/privateprofile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// updateNew.ini and update.ini come with the client in UTF-8; Load.ini's writer is not known.
CServerConfig ReadUrlSection(const QString& iniPath, bool bUtf8)
{
    CIniReader ini;
    if (bUtf8)
        ini.Load(iniPath, platform::ProfileEncoding::Utf8);
    else
        ini.Load(iniPath);
    return {ini.Value(QStringLiteral("url"), QStringLiteral("addr")), ini.Value(QStringLiteral("url"), QStringLiteral("id"))};
}

// Text without a slash comes back unchanged. A trailing slash counts as a level: "/a/b/" gives
// "/a/b", not "/a".
QString CutAtLastSlash(const QString& text)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? text.left(slash) : text;
}

bool StartsWithLetter(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    const char first = text.at(0);
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

} // namespace

CServerConfig ReadUpdateModeConfig(const QString& clientDir)
{
    const QString fallbackId = ReadUrlSection(clientDir + QStringLiteral("/update.ini"), true).strBrokerId;
    const QString updateNewPath = clientDir + QStringLiteral("/updateNew.ini");
    CServerConfig config = ReadUrlSection(updateNewPath, true);
    // An id already present in updateNew.ini wins. When both files lack one, nothing is written
    // and the caller gets an empty id.
    if (config.strBrokerId.isEmpty() && !fallbackId.isEmpty()) {
        config.strBrokerId = fallbackId;
        // Only this key changes; the rest of the file stays byte for byte.
        platform::WritePrivateProfileString(QStringLiteral("url"), QStringLiteral("id"), fallbackId, updateNewPath,
                                            platform::ProfileEncoding::Utf8);
    }
    return config;
}

CServerConfig ReadInstallModeConfig(const QString& appDir)
{
    return ReadUrlSection(appDir + QStringLiteral("/Load.ini"), false);
}

CStartArguments ParseStartArguments(const QStringList& arguments)
{
    CStartArguments parsed;
    // toInt() yields 0 for text that is no number, the same as the default. The arguments
    // {"updater", "1", "0"} give start mode 1 and force flag 0.
    if (arguments.size() >= 3) {
        parsed.nStartMode = arguments.at(arguments.size() - 2).toInt();
        parsed.nForceFlag = arguments.at(arguments.size() - 1).toInt();
    }
    return parsed;
}

QString LogRootFolder(const QString& appDir, const QString& clientDir)
{
    // With the marker file, "/opt/Mirabo/bin/up" becomes "/opt/Mirabo"; without it,
    // "/opt/Mirabo/bin".
    const int levels = QFile::exists(clientDir + QStringLiteral("/IsNewDirConstructure.ini")) ? 2 : 1;
    QString folder = appDir;
    for (int i = 0; i < levels; ++i)
        folder = CutAtLastSlash(folder);
    return folder;
}

QString NormalizeServerAddress(const QString& serverAddr, const HostResolver& resolve)
{
    const QByteArray address = serverAddr.toLocal8Bit();
    if (address.isEmpty())
        return serverAddr;
    // "//srv:80" leaves "srv:80" as the rest, then host "srv" and port "80". The scheme has to go
    // first, or its own colon would be taken for the one before the port.
    const int scheme = address.indexOf("//");
    const QByteArray rest = scheme >= 0 ? address.mid(scheme + 2) : address;
    const int colon = rest.indexOf(':');
    const QByteArray host = colon >= 0 ? rest.left(colon) : rest;
    const QByteArray port = colon >= 0 ? rest.mid(colon + 1) : QByteArray();
    if (!StartsWithLetter(host))
        return serverAddr;
    QByteArray ip;
    // An empty resolver, a failed lookup or an empty answer all keep the host name, so the address
    // is still rebuilt and stays usable.
    const bool resolved = resolve && resolve(host, &ip) && !ip.isEmpty();
    QByteArray rebuilt = "http://" + (resolved ? ip : host);
    if (!port.isEmpty())
        rebuilt += ":" + port;
    return QString::fromLocal8Bit(rebuilt);
}

QString FindShortcutNameInto(const QString& desktopDir, const QString& installRoot)
{
    // canonicalFilePath() is empty for a folder that does not exist; the path as given then serves
    // for the comparison.
    const QString root = QFileInfo(installRoot).canonicalFilePath();
    const QString wanted = root.isEmpty() ? installRoot : root;
    const QFileInfoList entries =
        QDir(desktopDir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // isFile() looks at the link's target, so links to folders and dangling links drop out
        // here. The suffix test is case-sensitive.
        if (!entry.isFile() || !entry.isSymLink() || !entry.fileName().endsWith(QLatin1String(".lnk")))
            continue;
        // Both sides are canonical, so a root reached through a symbolic link still matches. The
        // target must lie directly in the root, not in a subfolder.
        if (QFileInfo(entry.canonicalFilePath()).path() == wanted)
            return entry.fileName().left(entry.fileName().lastIndexOf(QLatin1String(".lnk")));
    }
    return QString();
}
