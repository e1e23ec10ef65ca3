#pragma once

#include <QStringList>

// The process's own command line.
namespace platform {

// The arguments after the program's name, exactly as the process was given them (on Windows
// from the wide command line, so that no character is lost to the ANSI code page).
QStringList ProgramArguments(int argc, char** argv);

} // namespace platform
