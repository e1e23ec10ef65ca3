#include "platform/shell.h"

#include "platform/win32/widestring.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

// ShellExecuteW's result above 32 means started; 32 or less is an error, with GetLastError set.
int ShellOpen(const QByteArray& file, const QByteArray& dir)
{
    const std::wstring wideFile = NativeWidePath(QString::fromLocal8Bit(file));
    const std::wstring wideDir = NativeWidePath(QString::fromLocal8Bit(dir));
    const INT_PTR result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        nullptr, L"open", wideFile.c_str(), nullptr, wideDir.empty() ? nullptr : wideDir.c_str(), SW_SHOW));
    return static_cast<int>(result);
}

} // namespace platform
