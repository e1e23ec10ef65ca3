#pragma once

// Test builds only (the library talvo_killhook, which the program does not link): ends the
// process without any clean-up just before its N-th change of the file system below a folder,
// as a killed process or a power cut would. The count is shared by a process and every process
// of its chain that starts the kill point too (it lives in a file they all map).
//
//   TALVO_KILLHOOK_TREE     the folder whose changes count (absolute path); its log folder
//                           DownUpdateLog is left out
//   TALVO_KILLHOOK_COUNTER  an existing file of at least 8 bytes holding the count so far
//   TALVO_KILLHOOK_AT       N; 0 only counts
//   TALVO_KILLHOOK_TRACE    a file: each counted change is added to it as a line "N path"
//
// While the process lives it holds the counter file open without sharing its deletion, so that
// whoever started the chain sees its end: the file can be renamed once every process is gone.
namespace platform {

// Sets the file-change hook when the environment names a tree, a counter and N; false otherwise.
bool StartKillPointFromEnvironment();

namespace killpoint {
// What each platform provides: the shared counter and the abrupt end.
int* MapCounter(const char* counterPath);
[[noreturn]] void EndAbruptly();
} // namespace killpoint

} // namespace platform
