#pragma once

#include <QString>

// Lookups and stops of the processes that would hold files an update replaces.

// Process id of the first process whose executable file name equals exeName, else -1.
int FindProcessByName(const char* exeName);

// Process id of a process running folder + "/" + exeName (native separators, compared exactly).
// For "RUZuroRuzaza.exe" every match counts in *pCounter and the match that brings the count
// above 1 is returned (the second updater running from that folder); for any other name the
// first match is returned. 0 when there is none.
int FindProcessByPath(const QString& folder, const char* exeName, int* pCounter);

// Issues a forced stop of the process and does not wait for it.
void KillProcess(int nPid);
