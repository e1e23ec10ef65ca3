#pragma once

#include <QString>

// Programs that the installation starts as children and waits for.
namespace platform {

// Starts program (a path, not a command line: nothing in it is split or interpreted) in
// workingFolder with this process's standard handles, and waits for it to end, without a time
// limit. False when it could not be started.
bool RunProgramAndWait(const QString& program, const QString& workingFolder);

} // namespace platform
