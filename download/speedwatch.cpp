/*
 * Measures a transfer against a byte quota per time window: Add opens a new window as soon as the
 * quota is met, and TooSlow turns true when a window runs out first.
 */
#include "download/speedwatch.h"

CSpeedWatch::CSpeedWatch(int nBytesPerSecond, int nWindowMs, NowFunction pfnNow)
    : m_pfnNow(pfnNow),
      m_nWindowMs(nWindowMs),
      m_nQuota(static_cast<long long>(nBytesPerSecond) * nWindowMs / 1000),
      m_windowStart(pfnNow())
{
}

void CSpeedWatch::Add(long long nBytes)
{
    if (m_nQuota <= 0)
        return;
    m_nBytes += nBytes;
    if (m_nBytes >= m_nQuota) {
        m_windowStart = m_pfnNow();
        m_nBytes = 0;
    }
}

bool CSpeedWatch::TooSlow() const
{
    return m_nQuota > 0 && MsUntilDue() == 0;
}

int CSpeedWatch::MsUntilDue() const
{
    if (m_nQuota <= 0)
        return -1;
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(m_pfnNow() - m_windowStart).count();
    return passed >= m_nWindowMs ? 0 : static_cast<int>(m_nWindowMs - passed);
}
