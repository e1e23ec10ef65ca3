#include "platform/arguments.h"

#include "platform/win32/widestring.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

// The wide command line split as the system's own programs split it.
QStringList ProgramArguments(int /*argc*/, char** /*argv*/)
{
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (split == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments << FromWide(split[i]);
    ::LocalFree(split);
    return arguments;
}

} // namespace platform
