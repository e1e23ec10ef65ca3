#include "platform/killpoint.h"

#include "platform/win32/widestring.h"

#include <QString>

#include <windows.h>

namespace platform {
namespace killpoint {

// The file handle and the mapping stay open until the process ends: they are what tells the
// chain's starter that a process of the chain still runs.
int* MapCounter(const char* counterPath)
{
    HANDLE file = ::CreateFileW(LongWidePath(QString::fromLocal8Bit(counterPath)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping == nullptr)
        return nullptr;
    void* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(int));
    return static_cast<int*>(view);
}

// As TASKKILL /F: no handler, no flush, no destructor runs. A worker thread that faults while
// Wine tears the process down would start the system's debugger, which then holds the process
// and its files: with the fault box off such a fault ends the process as the kill meant to.
void EndAbruptly()
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::TerminateProcess(::GetCurrentProcess(), 137);
    ::ExitProcess(137);
}

} // namespace killpoint
} // namespace platform
