#pragma once

// The program's regular ends: the process ends at once with its exit code, without going back
// to the event loop and without clean-up, while workers may still run. Tests put a function of
// their own in its place to watch the end happen.
namespace platform {

using EndProcessFunction = void (*)(int exitCode);

void EndProcess(int exitCode);
// Returns the function used before.
EndProcessFunction SetEndProcessFunction(EndProcessFunction function);

// The platform's own end, used unless a test put another function in its place.
void EndAtOnce(int exitCode);

} // namespace platform
