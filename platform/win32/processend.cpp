#include "platform/processend.h"

#include <cstdio>

#include <windows.h>

namespace platform {

// At once and without clean-up: no DLL detach, no waiting for the workers that may still run.
void EndAtOnce(int exitCode)
{
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
}

} // namespace platform
