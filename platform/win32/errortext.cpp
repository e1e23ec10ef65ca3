#include "platform/errortext.h"

#include <windows.h>

namespace platform {

// The text of the system's message table in the user's language, as wide text: the C runtime's
// texts are those of its POSIX error numbers, which name other errors ("No such process" for 3).
QString ErrorText(int errorCode)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed() : QString();
    if (buffer != nullptr)
        ::LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("error %1").arg(errorCode) : text;
}

} // namespace platform
