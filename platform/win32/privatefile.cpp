#include "platform/privatefile.h"

#include "platform/win32/widestring.h"

#include <windows.h>

namespace platform {

// A new file in the user's own folder takes that folder's access list; it is created only when
// it does not exist and is never shared while it is written.
bool CreatePrivateFile(const QString& path, const QByteArray& content)
{
    const std::wstring wide = NativeWidePath(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool complete = WriteFile(file, content.constData(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                          written == static_cast<DWORD>(content.size()) && FlushFileBuffers(file);
    CloseHandle(file);
    if (!complete)
        DeleteFileW(wide.c_str());
    return complete;
}

} // namespace platform
