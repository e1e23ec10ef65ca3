#include "engine/packageunpacker.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"

#include <QFileInfo>

#include <system_error>

namespace {

// Moves every item of from into to, merging folders; an item of from replaces a file of the
// same name. from is removed afterwards. False when an item could not be moved.
bool MoveItemsInto(const QString& from, const QString& to)
{
    bool ok = true;
    for (const QFileInfo& item : pathutil::FolderEntries(from)) {
        const QString target = to + QLatin1Char('/') + item.fileName();
        const QFileInfo existing(target);
        if (!existing.exists() && !existing.isSymLink()) {
            ok = platform::RenamePath(item.filePath(), target, nullptr) && ok;
        } else if (item.isDir() && !item.isSymLink() && existing.isDir() && !existing.isSymLink()) {
            ok = MoveItemsInto(item.filePath(), target) && ok;
        } else {
            if (existing.isDir() && !existing.isSymLink())
                pathutil::RemoveTree(target);
            ok = (existing.isDir() && !existing.isSymLink() ? platform::RenamePath(item.filePath(), target, nullptr)
                                                             : platform::ReplacePath(item.filePath(), target, nullptr)) &&
                 ok;
        }
    }
    return pathutil::RemoveTree(from) && ok;
}

} // namespace

CPackageUnpacker::CPackageUnpacker(const QString& staging, Unpack unpack, ReportMoveFailure reportMoveFailure)
    : m_strStaging(staging), m_unpack(std::move(unpack)), m_reportMoveFailure(std::move(reportMoveFailure))
{
    for (int i = 0; i < kPackagesAtOnce; ++i) {
        try {
            m_threads.emplace_back(&CPackageUnpacker::Run, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

CPackageUnpacker::~CPackageUnpacker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        m_changed.notify_all();
    }
    for (std::thread& thread : m_threads)
        thread.join();
    for (const Package& package : m_packages)
        if (package.state != Package::State::MovedIn && QFileInfo::exists(package.folder))
            pathutil::RemoveTree(package.folder);
}

void CPackageUnpacker::Add(const FileEntry& entry)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const QString folder = m_strStaging + QStringLiteral("/.package") + QString::number(m_packages.size());
    m_packages.push_back({&entry, folder});
    m_changed.notify_all();
    if (m_threads.empty()) // no thread could be started: the caller unpacks
        UnpackNext(lock);
}

bool CPackageUnpacker::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bFailed || AllDone(); });
    return !m_bFailed;
}

bool CPackageUnpacker::AllDone() const
{
    return m_nNextToMoveIn == m_packages.size() && !m_bMoving;
}

void CPackageUnpacker::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bStopping || (!m_bFailed && m_nNextToStart < m_packages.size()); });
        if (m_bStopping)
            return;
        UnpackNext(lock);
    }
}

// Called with the lock held; unpacks the next package without it, then moves in what is ready.
void CPackageUnpacker::UnpackNext(std::unique_lock<std::mutex>& lock)
{
    Package& package = m_packages[m_nNextToStart++];
    package.state = Package::State::Busy;
    const FileEntry& entry = *package.entry;
    const QString folder = package.folder;
    // The staging folder is made under the lock, before the package's folder inside it: Qt on
    // Windows fails a folder whose missing parent another thread makes at the same moment.
    // When it cannot be made, the package's folder cannot either, and the unpacking says so.
    platform::MakeFolders(m_strStaging);
    lock.unlock();
    const bool unpacked = m_unpack(entry, folder);
    lock.lock();
    package.state = unpacked ? Package::State::Unpacked : Package::State::Failed;
    MoveInReady(lock);
    m_changed.notify_all();
}

// The packages unpacked are moved into the staging folder in list order, by one thread at a
// time; a failed one stops it.
void CPackageUnpacker::MoveInReady(std::unique_lock<std::mutex>& lock)
{
    if (m_bMoving)
        return;
    m_bMoving = true;
    while (!m_bFailed && m_nNextToMoveIn < m_packages.size()) {
        Package& package = m_packages[m_nNextToMoveIn];
        if (package.state == Package::State::Failed) {
            m_bFailed = true;
            break;
        }
        if (package.state != Package::State::Unpacked)
            break;
        const QString folder = package.folder;
        lock.unlock();
        const bool moved = MoveItemsInto(folder, m_strStaging);
        lock.lock();
        package.state = moved ? Package::State::MovedIn : Package::State::Failed;
        if (!moved) {
            m_bFailed = true;
            m_reportMoveFailure(*package.entry);
        } else {
            ++m_nNextToMoveIn;
        }
    }
    m_bMoving = false;
}
