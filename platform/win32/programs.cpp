#include "platform/programs.h"

#include "platform/win32/widestring.h"

#include <windows.h>

namespace platform {

// CreateProcessW with the program as the program to run and, quoted, as the whole command line,
// so that a path with spaces names exactly this program; the handles are inherited.
bool RunProgramAndWait(const QString& program, const QString& workingFolder)
{
    const std::wstring application = NativeWidePath(program);
    std::wstring commandLine = L"\"" + application + L"\"";
    const std::wstring folder = NativeWidePath(workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                          nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started))
        return false;
    ::WaitForSingleObject(started.hProcess, INFINITE);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

} // namespace platform
