#include "companions/updaterswap.h"

#include "platform/files.h"

#include <QFileInfo>

namespace updaterswap {

bool FinishStoppedSwap(const QString& updaterFolder)
{
    const QString updater = updaterFolder + QStringLiteral("/RUZuroRuzaza.exe");
    if (QFileInfo(updater).isFile())
        return true;
    // The temporary file is complete once the running file has gone aside: it was flushed before.
    for (const QString& candidate : {updater + QStringLiteral("_tmp"), updaterFolder + QStringLiteral("/RUZuroRuzaza_Old.exe")}) {
        if (QFileInfo(candidate).isFile() && platform::RenamePath(candidate, updater, nullptr)) {
            platform::SyncFolder(updaterFolder);
            return true;
        }
    }
    return false;
}

} // namespace updaterswap
