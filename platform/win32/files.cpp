#include "platform/files.h"

#include "platform/win32/widestring.h"

#include <windows.h>

namespace platform {

bool RenamePath(const QString& from, const QString& to, int* pErrorCode)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail.
    const bool ok = ::MoveFileExW(NativeWidePath(from).c_str(), NativeWidePath(to).c_str(), 0) != 0;
    if (pErrorCode != nullptr)
        *pErrorCode = ok ? 0 : static_cast<int>(::GetLastError());
    return ok;
}

int LastErrorCode()
{
    return static_cast<int>(::GetLastError());
}

bool SetCurrentFolder(const QString& folder, int* pErrorCode)
{
    const bool ok = ::SetCurrentDirectoryW(NativeWidePath(folder).c_str()) != 0;
    if (pErrorCode != nullptr)
        *pErrorCode = ok ? 0 : static_cast<int>(::GetLastError());
    return ok;
}

} // namespace platform
