/*
 * Lists the running processes, ends one by its id, and runs the system's own process list program.
 * The snapshot supplies ids and executable names; the full image path needs a handle to each
 * process, so ReadImagePath opens them one at a time. A process may end between these steps, which
 * is treated as an ordinary case: it is left out of the list, and a kill that cannot open it does
 * nothing.
 */
#include "platform/process.h"

#include "platform/win32/widestring.h"

#include <QProcess>

#include <algorithm>

#include <windows.h>
#include <tlhelp32.h>

namespace platform {

namespace {

// The full path of the process's image; empty when the process cannot be opened (another
// user's, or one that has ended meanwhile).
QByteArray ReadImagePath(DWORD pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return QByteArray();
    // 32768 characters hold the longest path Windows allows, at the cost of 64 KB of stack. The
    // length goes in as the capacity in characters, not bytes, and comes back without the
    // terminator.
    wchar_t path[32768];
    DWORD length = sizeof path / sizeof path[0];
    const bool ok = ::QueryFullProcessImageNameW(process, 0, path, &length) != 0;
    ::CloseHandle(process);
    return ok ? FromWide(path, static_cast<int>(length)).toLocal8Bit() : QByteArray();
}

} // namespace

std::vector<ProcessEntry> SnapshotProcesses()
{
    std::vector<ProcessEntry> entries;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return entries;
    PROCESSENTRY32W process{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    process.dwSize = sizeof process;
    for (BOOL more = ::Process32FirstW(snapshot, &process); more; more = ::Process32NextW(snapshot, &process)) {
        if (process.th32ProcessID == 0)
            continue; // the idle process has no image
        ProcessEntry entry;
        entry.nPid = static_cast<int>(process.th32ProcessID);
        entry.strImagePath = ReadImagePath(process.th32ProcessID);
        entry.strExeName = FromWide(process.szExeFile).toLocal8Bit();
        // Only entries with both a path and a name are kept, so processes this user may not open
        // are absent from the result.
        if (!entry.strImagePath.isEmpty() && !entry.strExeName.isEmpty())
            entries.push_back(entry);
    }
    ::CloseHandle(snapshot);
    // Gives callers a fixed order by process id, whatever order the snapshot came in.
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.nPid < b.nPid; });
    return entries;
}

// What "TASKKILL /PID n /F" does, without a program in between.
void KillProcessNoWait(int nPid)
{
    // Zero is the idle process, and a negative number would turn into a large unsigned id in the
    // cast below.
    if (nPid <= 0)
        return;
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(nPid));
    if (process == nullptr)
        return;
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
}

void RunProcessListAndWait(int nTimeoutMs)
{
    QProcess list;
    list.start(QStringLiteral("tasklist.exe"), QStringList(), QIODevice::ReadWrite);
    // The output is not read. When the time runs out first, the QProcess destructor kills the
    // program, so it does not outlive this call; a negative timeout waits without limit.
    list.waitForFinished(nTimeoutMs);
}

long CurrentThreadId()
{
    return static_cast<long>(::GetCurrentThreadId());
}

} // namespace platform
