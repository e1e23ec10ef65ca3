#pragma once

#include <QString>

// "publish release ... --updater-folder DIR": the release ships the updater folder (the updater,
// the launcher, the rollback, the uninstaller and what they need beside them) as its
// "RUZuroRuzazaDir" entry, so that every installed version holds the programs its links name.
namespace publisher {

// Copies the entries of source and, as "RUZuroRuzazaDir", the folder updaterFolder into staging
// (an empty folder). False with *pReason set when updaterFolder holds no RUZuroRuzaza.exe, source
// has an updater folder of its own, or a copy fails.
bool StageWithUpdaterFolder(const QString& source, const QString& updaterFolder, const QString& staging,
                            QString* pReason);

} // namespace publisher
