#pragma once

#include <chrono>

// The low-speed limit of a transfer: it is too slow once a whole window passes without bringing
// the bytes the limit asks for in that time. The window starts again each time it has brought
// them, so a fast transfer that turns into a trickle ends one window after its last good moment.
class CSpeedWatch
{
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = Clock::time_point (*)();

    // A limit of 0 bytes per second (or a window of 0) watches nothing. pfnNow stands in for the
    // clock in tests.
    CSpeedWatch(int nBytesPerSecond, int nWindowMs, NowFunction pfnNow = &Clock::now);

    void Add(long long nBytes);
    bool TooSlow() const;
    // Milliseconds until the current window ends (0 when it has), -1 when nothing is watched.
    int MsUntilDue() const;
    int WindowSeconds() const { return m_nWindowMs / 1000; }
    long long BytesInWindow() const { return m_nBytes; }

private:
    NowFunction m_pfnNow;
    int m_nWindowMs;
    long long m_nQuota;
    Clock::time_point m_windowStart;
    long long m_nBytes = 0;
};
