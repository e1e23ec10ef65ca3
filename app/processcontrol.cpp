/*
 * Finds processes in a fresh snapshot at each call, by bare file name or by full path. No match is
 * -1 by name but 0 by path, so callers must allow for both.
 */
#include "app/processcontrol.h"

#include "platform/process.h"

#include <QDir>

#include <cstring>

namespace {

const char kUpdaterExe[] = "RUZuroRuzaza.exe";

} // namespace

int FindProcessByName(const char* exeName)
{
    for (const platform::ProcessEntry& entry : platform::SnapshotProcesses())
        if (entry.strExeName == exeName)
            return entry.nPid;
    return -1;
}

int FindProcessByPath(const QString& folder, const char* exeName, int* pCounter)
{
    const QByteArray expected =
        QDir::toNativeSeparators(folder + QLatin1Char('/') + QString::fromLocal8Bit(exeName)).toLocal8Bit();
    const bool countMatches = std::strcmp(exeName, kUpdaterExe) == 0;
    int localCounter = 0;
    int* counter = pCounter != nullptr ? pCounter : &localCounter;
    for (const platform::ProcessEntry& entry : platform::SnapshotProcesses()) {
        if (entry.strExeName != exeName || entry.strImagePath.isEmpty() || entry.strImagePath != expected)
            continue;
        if (!countMatches)
            return entry.nPid;
        // With the counter at 0, the first match makes it 1 and the search goes on; the second
        // makes it 2 and is returned. Callers therefore reset the counter before each lookup.
        if (++*counter > 1)
            return entry.nPid;
    }
    return 0;
}

void KillProcess(int nPid)
{
    platform::KillProcessNoWait(nPid);
}
