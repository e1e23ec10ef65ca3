#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

// The program's log. One object is shared by the GUI thread and every worker; Trace may be
// called from any thread at any time and never fails the caller.
//
// After SetMainDir and Init, lines go to "<dir>/<name>_<yyyyMMdd>.log", one file a day; a file
// that grows past the size given to Init (in KiB) is continued in "<name>_<yyyyMMdd>_<k>.log".
// An object that was never given a folder writes its lines to standard error.
// Each line: "yyyy-MM-dd hh:mm:ss.zzz [L<level>] [T<thread id>] <message>".
class Talvo_Log
{
public:
    explicit Talvo_Log(int nOption);
    virtual ~Talvo_Log();

    Talvo_Log(const Talvo_Log&) = delete;
    Talvo_Log& operator=(const Talvo_Log&) = delete;

    void SetMainDir(const char* dir);
    void Init(const char* name, int nMaxFileKiB);
    void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void TraceV(int level, const char* format, va_list args);

    // The file the next line goes to; empty while the log writes to standard error.
    std::string CurrentFilePath() const;

private:
    void WriteLine(const std::string& line);
    bool OpenFileForToday();
    std::string FilePathFor(const std::string& day, int part) const;

    mutable std::mutex m_mutex;
    std::string m_strDir;
    std::string m_strName;
    long m_nMaxBytes = 0;
    std::string m_strDay;
    int m_nPart = 0;
    std::FILE* m_pFile = nullptr;
    std::string m_strFilePath;
};
