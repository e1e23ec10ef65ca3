#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct FileEntry;

// Unpacks the packages of a download as their checks pass, while the next ones download.
// Several packages are unpacked at once, each into a folder of its own inside the staging
// folder (the zipper spreads each one over several threads too); their items are then moved
// into the staging folder in list order, so that a later package's file replaces an earlier
// one's just as when they are unpacked one after the other. The first failure stops it: the
// packages after it are not moved in.
class CPackageUnpacker
{
public:
    static constexpr int kPackagesAtOnce = 5;

    // Makes the folder (its parent, the staging folder, exists) and unpacks one package into it;
    // false (logged) when either fails.
    using Unpack = std::function<bool(const FileEntry&, const QString& folder)>;
    // Told of a package whose items could not be moved into the staging folder.
    using ReportMoveFailure = std::function<void(const FileEntry&)>;

    CPackageUnpacker(const QString& staging, Unpack unpack, ReportMoveFailure reportMoveFailure);
    // Drops the packages not started yet, waits for those being unpacked and removes the
    // folders of those not moved in.
    ~CPackageUnpacker();
    CPackageUnpacker(const CPackageUnpacker&) = delete;
    CPackageUnpacker& operator=(const CPackageUnpacker&) = delete;

    void Add(const FileEntry& entry);
    // Waits until every package added is unpacked and moved in (true) or one failed (false).
    bool Finish();

private:
    struct Package {
        const FileEntry* entry;
        QString folder;
        enum class State { Waiting, Busy, Unpacked, Failed, MovedIn } state = State::Waiting;
    };

    void Run();
    void UnpackNext(std::unique_lock<std::mutex>& lock);
    void MoveInReady(std::unique_lock<std::mutex>& lock);
    bool AllDone() const;

    QString m_strStaging;
    Unpack m_unpack;
    ReportMoveFailure m_reportMoveFailure;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Package> m_packages; // every package added, in list order
    size_t m_nNextToStart = 0;
    size_t m_nNextToMoveIn = 0;
    bool m_bMoving = false;
    bool m_bFailed = false;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
};
