#pragma once

// The program's regular ends leave the process at once with their exit code, without going
// back to the event loop. Tests replace the way out to watch it happen.
using EndProgramFunction = void (*)(int exitCode);

void EndProgram(int exitCode);
// Returns the previous function.
EndProgramFunction SetEndProgramFunction(EndProgramFunction function);
