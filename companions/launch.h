#pragma once

#include <QString>
#include <QStringList>

// The launcher's one job: start the client version that start.ini in the installation root
// names, <root>/<path/ver>/<path/name>, with the given arguments, in that version folder.
// The messages are short: the notice box shows two lines of about a dozen characters.
struct LaunchOutcome
{
    bool bStarted = false;
    QString strMessage; // what the user is told when it did not start
};

LaunchOutcome StartLaunchedClient(const QString& root, const QStringList& arguments);
