#pragma once

#include <QString>

// Names the updater itself creates, moves or deletes. A name from the server that equals one of
// them would make a run work on its own bookkeeping: a version folder named "bak" is deleted by
// the clean-up, a new updater named "RUZuroRuzaza_Old.exe" is the one set aside.
namespace reservednames {

// One rule for every name the publisher puts into a release and the updater takes from a
// manifest (each part of a package name or an install path): what publishes also installs, the
// same on every file system. Null when name is such a name, otherwise why it is not: empty, a
// control character, a separator or another character Windows refuses, "." or "..", a leading
// or trailing dot or space (Windows drops trailing ones: "bak." is "bak"), or a device name
// ("CON", "lpt1.txt").
const char* WhyNotAPortableName(const QString& name);
// The name for a message of one line: control characters as \xNN.
QString PrintableName(const QString& name);
inline bool IsPortableName(const QString& name)
{
    return WhyNotAPortableName(name) == nullptr;
}

// A server version becomes a folder of the installation root: true when it is one plain folder
// name that none of the root's own files and folders uses.
bool IsUsableVersionFolderName(const QString& version);

// The first entry of the updater's manifest names the new updater in the updater folder: true
// only for the updater's own file name, so the folder always keeps its RUZuroRuzaza.exe.
bool IsUsableUpdaterName(const QString& name);

} // namespace reservednames
