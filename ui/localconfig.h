#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What the dialog reads from the installation tree before it creates the engine.

struct CServerConfig
{
    QString strServerAddr; // url/addr: base of every server query
    QString strBrokerId;   // url/id: the broker id sent with every query
};

// Update mode: updateNew.ini of the client folder; when it has no url/id, the url/id of
// update.ini stands in and is written into updateNew.ini.
CServerConfig ReadUpdateModeConfig(const QString& clientDir);

// Install mode: Load.ini next to the installer.
CServerConfig ReadInstallModeConfig(const QString& appDir);

struct CStartArguments
{
    int nStartMode = 0; // next-to-last argument: 1 asks before installing
    int nForceFlag = 0; // last argument: non-zero forces the update
};

// Only with the program path and at least two more arguments do the last two count.
CStartArguments ParseStartArguments(const QStringList& arguments);

// The installation root that holds DownUpdateLog: two levels above the updater's folder in the
// new layout (the client folder holds IsNewDirConstructure.ini), one level in the old layout.
QString LogRootFolder(const QString& appDir, const QString& clientDir);

using HostResolver = std::function<bool(const QByteArray& host, QByteArray* ip)>;

// Replaces a host name in the server address by its IPv4 address ("http://" + ip + optional
// ":" + port). An address whose host does not start with a letter stays as it is.
QString NormalizeServerAddress(const QString& serverAddr, const HostResolver& resolve);

// The name of the first desktop shortcut ("<name>.lnk", a link) whose target lies in the
// installation root; empty when there is none.
QString FindShortcutNameInto(const QString& desktopDir, const QString& installRoot);
