#include "platform/restartremoval.h"

#include "platform/win32/widestring.h"

#include <windows.h>

namespace platform {

// MoveFileExW without a target and with MOVEFILE_DELAY_UNTIL_REBOOT: the system deletes the
// file (or the then empty folder) at its next start.
bool ScheduleRemovalAtRestart(const QString& path)
{
    const std::wstring widePath = NativeWidePath(path);
    return ::MoveFileExW(widePath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

} // namespace platform
