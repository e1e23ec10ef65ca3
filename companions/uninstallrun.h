#pragma once

#include <QString>
#include <QStringList>

// The uninstaller program (R/<version>/RUZuroRuzazaDir/TLUnInstall.exe, also the uninstall
// entry's UninstallString). Started from the installation, it asks, then hands over to a copy of
// itself in a temporary folder ("--root R"), which can remove the folder the original ran from,
// and ends. The copy removes the installation and tells the user what is left. 0 after an
// uninstall (or the handover), 1 when nothing was removed.
int RunUninstaller(const QString& appDir, const QStringList& arguments);

// Copies the program at programPath with what it needs to run (the DLLs beside it, the Qt
// plugin folders) into a new temporary folder; the copy's path, empty when it failed.
QString CopyProgramToTemporaryFolder(const QString& programPath);
