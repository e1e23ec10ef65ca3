#pragma once

#include "download/writtensink.h"
#include "engine/packagedigests.h"

#include <memory>
#include <vector>

class CDigestWorker;

// The digests of one package, computed from the bytes its download writes, while it writes
// them: given to the downloader as its written-bytes sink, it gathers the bytes into blocks and
// hands each full block to one worker thread per digest. The file is never read again, and
// when the download ends only the last block is left to hash. Several hashers may run at once,
// one per package.
class CPackageHasher : public CWrittenSink
{
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    CPackageHasher(bool wantMd5, bool wantSha256);
    ~CPackageHasher() override;
    CPackageHasher(const CPackageHasher&) = delete;
    CPackageHasher& operator=(const CPackageHasher&) = delete;

    void Started() override;
    void Written(const char* data, std::size_t size) override;

    // No more bytes come: the workers finish with those they have. Does not wait.
    void Finish();
    // Finished and every digest computed; Digests() then returns at once.
    bool IsDone() const;
    // Waits for the workers; after Finish. The digests not asked for are empty.
    PackageDigests Digests();

private:
    void HandOverBlock();

    std::unique_ptr<CDigestWorker> m_pMd5;
    std::unique_ptr<CDigestWorker> m_pSha256;
    std::vector<char> m_block;
    bool m_bFinished = false;
};
