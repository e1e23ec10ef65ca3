#include "platform/processend.h"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

void EndAtOnce(int exitCode)
{
    std::_Exit(exitCode);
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
