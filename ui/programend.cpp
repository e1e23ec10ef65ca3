/*
 * Ends the process through one atomic function pointer, initially std::exit, so the way out can be
 * swapped while threads run.
 */
#include "ui/programend.h"

#include <atomic>
#include <cstdlib>

namespace {

void ExitProcess(int exitCode)
{
    std::exit(exitCode);
}

std::atomic<EndProgramFunction> g_endProgram{&ExitProcess};

} // namespace

void EndProgram(int exitCode)
{
    g_endProgram.load()(exitCode);
}

EndProgramFunction SetEndProgramFunction(EndProgramFunction function)
{
    return g_endProgram.exchange(function);
}
