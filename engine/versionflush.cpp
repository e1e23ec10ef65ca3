#include "engine/versionflush.h"

#include "platform/files.h"
#include "platform/writeback.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace versionflush {

namespace {

// Enough flushes in flight for the disk to batch them; each thread mostly waits.
constexpr int kFlushThreads = 8;

struct TreeParts
{
    QStringList files;
    QStringList folders;
};

TreeParts ListTree(const QString& folder)
{
    TreeParts parts;
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System |
                                     QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.isDir())
            parts.folders << path;
        else if (info.isFile())
            parts.files << path;
    }
    return parts;
}

// Flushes each path with flush on up to kFlushThreads threads; the failed paths are counted
// and the first one kept.
template <typename Flush>
int FlushAll(const QStringList& paths, Flush flush, QString* pFirstFailed)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::mutex firstMutex;
    const auto work = [&] {
        for (int index = next++; index < paths.size(); index = next++) {
            if (flush(paths[index]))
                continue;
            ++failed;
            std::lock_guard<std::mutex> lock(firstMutex);
            if (pFirstFailed != nullptr && pFirstFailed->isEmpty())
                *pFirstFailed = paths[index];
        }
    };
    std::vector<std::thread> helpers;
    const int wanted = std::min(kFlushThreads, static_cast<int>(paths.size())) - 1;
    for (int i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the calling thread does the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return failed;
}

QString ParentOf(const QString& folder)
{
    return QFileInfo(folder).absolutePath();
}

} // namespace

int FlushFolderTree(const QString& folder, QString* pFirstFailed)
{
    if (!QFileInfo(folder).isDir()) {
        if (pFirstFailed != nullptr)
            *pFirstFailed = folder;
        return 1;
    }
    TreeParts parts = ListTree(folder);
    // All of the data on its way first, then the waits.
    FlushAll(parts.files, [](const QString& path) { platform::StartWriteback(path); return true; }, nullptr);
    int failed = FlushAll(parts.files, &platform::FlushFile, pFirstFailed);
    // A folder's entries are flushed after the files they name.
    parts.folders << folder << ParentOf(folder);
    failed += FlushAll(parts.folders, &platform::SyncFolder, pFirstFailed);
    return failed;
}

} // namespace versionflush
