#include "platform/restartremoval.h"

namespace platform {

// A file held open here is removed at once; nothing is left for a restart.
bool ScheduleRemovalAtRestart(const QString& /*path*/)
{
    return false;
}

} // namespace platform
