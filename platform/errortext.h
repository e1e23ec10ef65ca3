#pragma once

#include <QString>

namespace platform {

// The system's own text for one of its error codes (as LastErrorCode and the pErrorCode results
// give them), without a trailing line break; the caller turns it into the log's code page.
QString ErrorText(int errorCode);

} // namespace platform
