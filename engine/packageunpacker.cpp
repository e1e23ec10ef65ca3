#include "engine/packageunpacker.h"

#include <system_error>

CPackageUnpacker::CPackageUnpacker(Unpack unpack) : m_unpack(std::move(unpack))
{
    try {
        m_thread = std::thread(&CPackageUnpacker::Run, this);
    } catch (const std::system_error&) {
        m_bInline = true; // each package is unpacked by the caller as it is added
    }
}

CPackageUnpacker::~CPackageUnpacker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        m_waiting.clear();
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CPackageUnpacker::Add(const FileEntry& entry)
{
    if (m_bInline) {
        if (!m_bFailed)
            m_bFailed = !m_unpack(entry);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bFailed)
        return;
    m_waiting.push_back(&entry);
    m_changed.notify_all();
}

bool CPackageUnpacker::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bFailed || (m_waiting.empty() && !m_bBusy); });
    return !m_bFailed;
}

void CPackageUnpacker::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bStopping || !m_waiting.empty(); });
        if (m_bStopping)
            return;
        const FileEntry* entry = m_waiting.front();
        m_waiting.pop_front();
        m_bBusy = true;
        lock.unlock();
        const bool unpacked = m_unpack(*entry);
        lock.lock();
        m_bBusy = false;
        if (!unpacked) {
            m_bFailed = true;
            m_waiting.clear();
        }
        m_changed.notify_all();
    }
}
