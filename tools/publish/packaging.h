#pragma once

#include <QString>

// Deterministic zip packages: entries sorted by name, one fixed time stamp, permissions reduced
// to 0755 (folders and programs) or 0644, so the same content always gives the same bytes.
namespace packaging {

// Packs the file or folder at source, stored under its own name (a folder with everything
// below it), into the archive at target. False with a reason when something cannot be read or
// packed (links are refused: the updater does not unpack them).
bool PackEntry(const QString& source, const QString& target, QString* reason);

// The same for one file stored as storedName.
bool PackFile(const QString& source, const QString& storedName, const QString& target, QString* reason);

} // namespace packaging
