#include "platform/processend.h"

#include <atomic>
#include <cstdio>

#include <windows.h>

namespace platform {

namespace {

// At once and without clean-up: no DLL detach, no waiting for the workers that may still run.
void EndAtOnce(int exitCode)
{
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
}

std::atomic<EndProcessFunction> g_endProcess{&EndAtOnce};

} // namespace

void EndProcess(int exitCode)
{
    g_endProcess.load()(exitCode);
}

EndProcessFunction SetEndProcessFunction(EndProcessFunction function)
{
    return g_endProcess.exchange(function);
}

} // namespace platform
