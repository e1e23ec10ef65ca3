#pragma once

#include <QString>

// Files the system cannot remove while a program holds them open.
namespace platform {

// Asks the system to remove the file or the empty folder at path when the machine starts next.
// False where there is no such removal (Linux removes open files at once) or the system refused.
bool ScheduleRemovalAtRestart(const QString& path);

} // namespace platform
