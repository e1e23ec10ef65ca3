/*
 * Collects byte counts and passes their sum to the callback once the interval has run out or the
 * sum grows large. Add decides when to report, Flush does it and starts a new interval, and the
 * destructor flushes the rest, so the callback must still be callable then.
 */
#include "download/progressmeter.h"

#include <climits>

CProgressMeter::CProgressMeter(ProgressCallback pfnProgress, NowFunction pfnNow)
    : m_pfnProgress(pfnProgress), m_pfnNow(pfnNow), m_lastReport(pfnNow())
{
}

CProgressMeter::~CProgressMeter()
{
    Flush();
}

void CProgressMeter::Add(int nBytes)
{
    if (m_pfnProgress == nullptr || nBytes <= 0)
        return;
    m_nPending += nBytes;
    // The callback takes an int: a count near its limit goes out at once.
    if (m_nPending >= INT_MAX / 2 || m_pfnNow() - m_lastReport >= kInterval)
        Flush();
}

int CProgressMeter::MsUntilDue() const
{
    if (m_pfnProgress == nullptr || m_nPending == 0)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_lastReport + kInterval - m_pfnNow());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void CProgressMeter::Flush()
{
    if (m_pfnProgress == nullptr || m_nPending == 0)
        return;
    const int nBytes = static_cast<int>(m_nPending);
    // Count and time are settled before the callback runs, so a Flush from inside it would find
    // nothing pending.
    m_nPending = 0;
    m_lastReport = m_pfnNow();
    m_pfnProgress(nBytes);
}
