#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Processes of the machine, as the start-up sequence needs them.
namespace platform {

struct ProcessEntry
{
    int nPid = 0;
    QByteArray strExeName;   // file name of the process's executable, local 8-bit text
    QByteArray strImagePath; // full path of that executable
};

// Every running process whose executable can be read (a process of another user, which could
// not be stopped either, is left out), by ascending id. Empty when the list cannot be read.
std::vector<ProcessEntry> SnapshotProcesses();

// Starts a forced stop of the process and returns at once, without waiting for it to end.
void KillProcessNoWait(int nPid);

// Runs the system's process-list program and waits for it at most nTimeoutMs.
void RunProcessListAndWait(int nTimeoutMs);

// The kernel's id of the calling thread.
long CurrentThreadId();

} // namespace platform
