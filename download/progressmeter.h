#pragma once

#include "download/httpdownloader.h"

#include <chrono>

// Gathers the byte counts of one transfer and hands them to the progress callback at most once
// per interval, and what is left at the end of the file: the window sees the same sums as with a
// call per block, without a round trip to it for every read.
class CProgressMeter
{
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = Clock::time_point (*)();
    static constexpr std::chrono::milliseconds kInterval{50};

    // pfnProgress may be null: then nothing is reported. pfnNow stands in for the clock in tests.
    explicit CProgressMeter(ProgressCallback pfnProgress, NowFunction pfnNow = &Clock::now);
    ~CProgressMeter();
    CProgressMeter(const CProgressMeter&) = delete;
    CProgressMeter& operator=(const CProgressMeter&) = delete;

    void Add(int nBytes);
    // Milliseconds until the bytes gathered so far are due (0 when they are), -1 when none are
    // waiting: a caller about to block for longer reports them first.
    int MsUntilDue() const;
    // Reports what has not been reported yet; the destructor does the same.
    void Flush();

private:
    ProgressCallback m_pfnProgress;
    NowFunction m_pfnNow;
    Clock::time_point m_lastReport;
    long long m_nPending = 0;
};
