#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct FileEntry;

// Unpacks the packages of a download as their checks pass, while the next ones download: one
// after the other in list order on a thread of its own (the zipper spreads each package over
// several threads), so that a later package's file replaces an earlier one's just as when they
// are unpacked after the download. The first failure stops it: the packages after it are not
// unpacked.
class CPackageUnpacker
{
public:
    // Unpacks one package; false (logged) when it fails.
    using Unpack = std::function<bool(const FileEntry&)>;

    explicit CPackageUnpacker(Unpack unpack);
    // Drops the packages not started yet and waits for the one being unpacked.
    ~CPackageUnpacker();
    CPackageUnpacker(const CPackageUnpacker&) = delete;
    CPackageUnpacker& operator=(const CPackageUnpacker&) = delete;

    void Add(const FileEntry& entry);
    // Waits until every package added is unpacked (true) or one failed (false).
    bool Finish();

private:
    void Run();

    Unpack m_unpack;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<const FileEntry*> m_waiting;
    bool m_bBusy = false;
    bool m_bFailed = false;
    bool m_bStopping = false;
    bool m_bInline = false;
    std::thread m_thread;
};
