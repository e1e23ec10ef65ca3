#pragma once

#include <QString>

// Names the updater itself creates, moves or deletes. A name from the server that equals one of
// them would make a run work on its own bookkeeping: a version folder named "bak" is deleted by
// the clean-up, a new updater named "RUZuroRuzaza_Old.exe" is the one set aside.
namespace reservednames {

// A server version becomes a folder of the installation root: true when it is one plain folder
// name that none of the root's own files and folders uses.
bool IsUsableVersionFolderName(const QString& version);

// The first entry of the updater's manifest names the new updater in the updater folder: true
// only for the updater's own file name, so the folder always keeps its RUZuroRuzaza.exe.
bool IsUsableUpdaterName(const QString& name);

} // namespace reservednames
