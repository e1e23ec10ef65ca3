#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

// The program's log. One object is shared by the GUI thread and every worker; Trace may be
// called from any thread at any time and never fails the caller.
//
// After SetMainDir and Init, lines go to "<dir>/<name>_<yyyyMMdd>.log", one file a day; a file
// that grows past the size given to Init (in KiB) is continued in "<name>_<yyyyMMdd>_<k>.log".
// A file or folder removed while the log runs is made again. An object that was never given a
// folder writes its lines to standard error.
// Each line: "yyyy-MM-dd hh:mm:ss.zzz [L<level>] [T<thread id>] <message>", in local time.
// Lines above the level given to Init are dropped before they are formatted.
class Talvo_Log
{
public:
    // Keeps every line the program writes (levels 0, 1, 3 and 4): the default.
    static constexpr int kAllLevels = 4;
    // Keeps also the HTTP client's per-chunk lines. They are debug lines (written at level 4),
    // but two per chunk: on a body of small chunks writing them costs more than the transfer,
    // so the default leaves them out.
    static constexpr int kChunkDetail = 5;

    explicit Talvo_Log(int nOption);
    virtual ~Talvo_Log();

    Talvo_Log(const Talvo_Log&) = delete;
    Talvo_Log& operator=(const Talvo_Log&) = delete;

    void SetMainDir(const char* dir);
    void Init(const char* name, int nMaxFileKiB, int nMaxLevel = kAllLevels);
    void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void TraceV(int level, const char* format, va_list args);
    // Whether a line of this level would be written; callers skip costly arguments otherwise.
    bool Wants(int level) const { return level <= m_nMaxLevel.load(std::memory_order_relaxed); }

    // The file the next line goes to; empty while the log writes to standard error.
    std::string CurrentFilePath() const;

private:
    using SteadyClock = std::chrono::steady_clock;

    void WriteLine(int level, const std::string& message);
    bool OpenFileForToday(const std::string& day, bool bCheckFile);
    bool OpenPart();
    void CloseFile();
    std::string FilePathFor(const std::string& day, int part) const;

    std::atomic<int> m_nMaxLevel{kAllLevels};
    mutable std::mutex m_mutex;
    std::string m_strDir;
    std::string m_strName;
    long long m_nMaxBytes = 0;
    std::string m_strDay;
    int m_nPart = 0;
    std::FILE* m_pFile = nullptr;
    long long m_nFileBytes = 0;
    std::string m_strFilePath;
    SteadyClock::time_point m_lastFileCheck;
    // The local time's offset from UTC, read again once an hour (time-zone rules may change it).
    long long m_nZoneHour = -1;
    long long m_nZoneOffsetMs = 0;
    // The stamp's text up to its milliseconds, and the day, for the local second m_nStampSecond.
    long long m_nStampSecond = LLONG_MIN;
    std::string m_strStampSecond;
    std::string m_strStampDay;
};
