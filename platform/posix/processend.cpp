/*
 * Ends the process through std::_Exit, so neither atexit handlers nor static destructors run.
 */
#include "platform/processend.h"

#include <cstdlib>

namespace platform {

void EndAtOnce(int exitCode)
{
    std::_Exit(exitCode);
}

} // namespace platform
