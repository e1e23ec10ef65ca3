/*
 * Turns an errno value into the C library's message text.
 */
#include "platform/errortext.h"

#include <cstring>

namespace platform {

QString ErrorText(int errorCode)
{
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

} // namespace platform
