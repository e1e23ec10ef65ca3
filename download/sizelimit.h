#pragma once

#include <cstddef>

// The most body bytes one download may write: the engine hands the downloader the size a signed
// manifest gives a package, or the bound of a manifest answer. A body that goes on past it fails
// the download, and no byte beyond it reaches the file.
class CSizeLimit
{
public:
    // Negative: no limit.
    void Set(long long maxBytes) { m_nMax = maxBytes; }
    long long Max() const { return m_nMax; }
    bool IsSet() const { return m_nMax >= 0; }

    // A new file begins.
    void Start()
    {
        m_nTaken = 0;
        m_bPassed = false;
    }
    // True when bytes more still fit; false, and passed from then on, when they do not.
    bool Take(std::size_t bytes)
    {
        if (m_bPassed)
            return false;
        if (IsSet() && static_cast<long long>(bytes) > m_nMax - m_nTaken) {
            m_bPassed = true;
            return false;
        }
        m_nTaken += static_cast<long long>(bytes);
        return true;
    }
    bool Passed() const { return m_bPassed; }

private:
    long long m_nMax = -1;
    long long m_nTaken = 0;
    bool m_bPassed = false;
};
