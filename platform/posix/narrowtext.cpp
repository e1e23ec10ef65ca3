#include "platform/narrowtext.h"

namespace platform {

// The local code page here is UTF-8 already.
void UseLosslessNarrowText() {}

} // namespace platform
