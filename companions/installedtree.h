#pragma once

#include <QString>
#include <QStringList>

// What the launcher, the rollback and the uninstaller read of an installation root R: start.ini
// (path/ver, path/name, StartMenu/name), the version records and the version folders.
namespace installedtree {

// path lies inside folder, compared as the file system compares names (without regard to case
// on Windows).
bool LiesBelow(const QString& path, const QString& folder);
// The installation root of a program in R/<version>/RUZuroRuzazaDir.
QString RootOfUpdaterFolder(const QString& appDir);
// start.ini's path/ver when it names one folder of its own (no separators, not "." or ".."),
// else empty.
QString LaunchedVersion(const QString& root);
// start.ini's path/name, "TLClient.exe" when it names none.
QString ClientProgramName(const QString& root);
// The product name the links and the uninstall entry carry: start.ini's StartMenu/name, or
// "Mirabo".
QString ProductName(const QString& root);
// The folder names of VersionRecord.ini in the order they were recorded.
QStringList RecordedVersions(const QString& root);
// The version folder holds the layout marker and the client program.
bool IsCompleteVersion(const QString& root, const QString& version);
// Ends every process whose program lies below root (only those named exeName when it is not
// empty), this process excepted, and waits up to waitMs for them to be gone. The number of
// processes still there.
int EndProcessesBelow(const QString& root, const QString& exeName, int waitMs);

} // namespace installedtree
