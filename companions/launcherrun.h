#pragma once

#include <QString>
#include <QStringList>

// The launcher program (Start.exe, the root's TLClient.exe after an installation), started from
// the installation root: starts the version start.ini names with the arguments it was given, or
// tells the user why it cannot. 0 when the client started, 1 otherwise.
int RunLauncher(const QString& root, const QStringList& arguments);
