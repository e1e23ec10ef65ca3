/*
 * Gathers the bytes of a running download into blocks and hashes them on one worker thread per
 * digest asked for. Written fills a block, HandOverBlock puts each full one into the workers'
 * queues, and Run takes them out and feeds a CDigestStream. Restarts travel through the same queue
 * as data, so they take effect exactly between the blocks around them. Finish ends the input;
 * after it IsDone can be polled and Digests waits. Each worker's mutex guards its queue, flags and
 * result, while the stream belongs to the worker thread once that runs.
 */
#include "engine/packagehasher.h"

#include "platform/digest.h"
#include "support/talvosha256.h"

#include <QCryptographicHash>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Block = std::vector<char>;
using SharedBlock = std::shared_ptr<const Block>;

// At most this many blocks wait for one worker: a download faster than its hash waits for it
// rather than holding the package in memory.
constexpr std::size_t kMostWaitingBlocks = 64;

// One digest fed in pieces.
class CDigestStream
{
public:
    // Workers delete their stream through this base type, so the destructor has to be virtual.
    virtual ~CDigestStream() = default;
    virtual void Add(const char* data, qint64 length) = 0;
    virtual QByteArray Result() = 0; // raw bytes
};

class CSha256Stream : public CDigestStream
{
public:
    void Add(const char* data, qint64 length) override { m_hash.AddData(data, length); }
    QByteArray Result() override { return m_hash.Result(); }

private:
    CTalvoSha256 m_hash;
};

// The system's MD5, or Qt's where the system has none.
class CMd5Stream : public CDigestStream
{
public:
    CMd5Stream() : m_system(platform::CSystemDigest::Algorithm::Md5), m_portable(QCryptographicHash::Md5) {}
    void Add(const char* data, qint64 length) override
    {
        // Result asks the same question, so the digest is read from the object that got the bytes.
        // The cast to int holds because a block has at most kBlockBytes, 262144 bytes.
        if (m_system.IsValid())
            m_system.AddData(data, length);
        else
            m_portable.addData(data, static_cast<int>(length));
    }
    QByteArray Result() override { return m_system.IsValid() ? m_system.Result() : m_portable.result(); }

private:
    platform::CSystemDigest m_system;
    QCryptographicHash m_portable;
};

} // namespace

// Hashes the blocks it is given, in order, on a thread of its own (on the caller's thread when
// no thread can be started).
class CDigestWorker
{
public:
    using StreamFactory = std::function<std::unique_ptr<CDigestStream>()>;

    // m_makeStream is declared before m_pStream and so is initialised first; the call in this list
    // depends on that order.
    explicit CDigestWorker(StreamFactory makeStream) : m_makeStream(std::move(makeStream)), m_pStream(m_makeStream())
    {
        // The thread starts in the body, when the queue, mutex and flags it uses already exist.
        // m_bInline changes nowhere else, so Add and Restart read it without the lock.
        try {
            m_thread = std::thread(&CDigestWorker::Run, this);
        } catch (const std::system_error&) {
            m_bInline = true;
        }
    }

    ~CDigestWorker()
    {
        // Run leaves its loop only when finished with an empty queue, so the join waits until the
        // blocks still queued are hashed.
        Finish();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Add(SharedBlock block)
    {
        if (m_bInline) {
            m_pStream->Add(block->data(), static_cast<qint64>(block->size()));
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // With blocks of 256 KiB, 64 waiting ones hold the queue to 16 MiB. The caller sleeps here
        // until Run takes a block out.
        m_changed.wait(lock, [this] { return m_queue.size() < kMostWaitingBlocks; });
        m_queue.push_back(std::move(block));
        // Callers waiting for room or for the result share m_changed with the worker, so all are
        // woken and each checks its own condition.
        m_changed.notify_all();
    }

    // The bytes start over: what was added so far no longer counts.
    void Restart()
    {
        if (m_bInline) {
            m_pStream = m_makeStream();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The marker does not wait for room. Blocks queued before it are still hashed, and their
        // stream is then thrown away.
        m_queue.push_back(nullptr); // a null block marks the new start
        m_changed.notify_all();
    }

    void Finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call does nothing, so the destructor can call this after the hasher already
        // has.
        if (m_bFinished)
            return;
        m_bFinished = true;
        if (m_bInline) {
            m_result = m_pStream->Result().toHex();
            m_bDone = true;
        }
        m_changed.notify_all();
    }

    bool IsDone() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bDone;
    }

    // Lower-case hex; waits for the end.
    QByteArray Result()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_bDone; });
        return m_result;
    }

private:
    void Run()
    {
        for (;;) {
            SharedBlock block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_bFinished; });
                // An empty queue here means Finish was called, since the wait ends for nothing
                // else. Blocks queued before Finish are therefore hashed before the result is
                // taken.
                if (m_queue.empty()) {
                    // The lock is dropped while the digest is computed, so IsDone does not block
                    // on it. Result and flag are then set under one lock, and whoever sees m_bDone
                    // also sees the hex text.
                    lock.unlock();
                    QByteArray result = m_pStream->Result().toHex();
                    lock.lock();
                    m_result = std::move(result);
                    m_bDone = true;
                    m_changed.notify_all();
                    return;
                }
                block = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
            }
            // Hashing runs outside the lock, so the download can queue more blocks meanwhile.
            if (block == nullptr)
                m_pStream = m_makeStream();
            else
                m_pStream->Add(block->data(), static_cast<qint64>(block->size()));
        }
    }

    StreamFactory m_makeStream;
    std::unique_ptr<CDigestStream> m_pStream;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SharedBlock> m_queue;
    bool m_bFinished = false;
    bool m_bDone = false;
    bool m_bInline = false;
    QByteArray m_result;
    std::thread m_thread;
};

CPackageHasher::CPackageHasher(bool wantMd5, bool wantSha256)
{
    if (wantMd5)
        m_pMd5 = std::make_unique<CDigestWorker>([] { return std::make_unique<CMd5Stream>(); });
    if (wantSha256)
        m_pSha256 = std::make_unique<CDigestWorker>([] { return std::make_unique<CSha256Stream>(); });
    m_block.reserve(kBlockBytes);
}

// Defined here because unique_ptr needs the complete CDigestWorker to delete it, and the header
// only declares that class.
CPackageHasher::~CPackageHasher() = default;

void CPackageHasher::Started()
{
    // Bytes gathered but not yet handed over belong to the abandoned attempt; kept, they would be
    // hashed ahead of the new ones.
    m_block.clear();
    for (CDigestWorker* worker : {m_pMd5.get(), m_pSha256.get()})
        if (worker != nullptr)
            worker->Restart();
}

void CPackageHasher::Written(const char* data, std::size_t size)
{
    if (m_bFinished || (m_pMd5 == nullptr && m_pSha256 == nullptr))
        return;
    while (size > 0) {
        // A call may span blocks: 300000 bytes into an empty block hand over 262144 and leave
        // 37856 for the next call.
        const std::size_t taken = std::min(size, kBlockBytes - m_block.size());
        m_block.insert(m_block.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (m_block.size() == kBlockBytes)
            HandOverBlock();
    }
}

void CPackageHasher::HandOverBlock()
{
    if (m_block.empty())
        return;
    // Both workers share one read-only block, so the bytes are not copied per digest, and the last
    // to let go frees it.
    auto block = std::make_shared<const Block>(std::move(m_block));
    // A moved-from vector has no promised content, so a new one takes its place, with its room
    // reserved up front to avoid regrowing.
    m_block = Block();
    m_block.reserve(kBlockBytes);
    for (CDigestWorker* worker : {m_pMd5.get(), m_pSha256.get()})
        if (worker != nullptr)
            worker->Add(block);
}

void CPackageHasher::Finish()
{
    if (m_bFinished)
        return;
    // The last, partly filled block must go in before the workers are told to finish, or its bytes
    // would be missing from the digests.
    HandOverBlock();
    m_bFinished = true;
    for (CDigestWorker* worker : {m_pMd5.get(), m_pSha256.get()})
        if (worker != nullptr)
            worker->Finish();
}

bool CPackageHasher::IsDone() const
{
    // With no digest asked for, this flag alone decides, and the hasher is done as soon as Finish
    // was called.
    if (!m_bFinished)
        return false;
    for (const CDigestWorker* worker : {m_pMd5.get(), m_pSha256.get()})
        if (worker != nullptr && !worker->IsDone())
            return false;
    return true;
}

PackageDigests CPackageHasher::Digests()
{
    Finish();
    PackageDigests digests;
    if (m_pMd5 != nullptr)
        digests.md5 = m_pMd5->Result();
    if (m_pSha256 != nullptr)
        digests.sha256 = m_pSha256->Result();
    return digests;
}
