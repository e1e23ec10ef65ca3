#include "platform/processend.h"

#include <atomic>

// The replaceable end, the same on every platform; EndAtOnce is each platform's own.
namespace platform {

namespace {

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
