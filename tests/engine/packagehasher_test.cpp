// The digests of a package computed from the bytes its download writes.
#include "common/testsupport.h"
#include "engine/packagehasher.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::Noise;

namespace {

// An int copy of the block size, so that it mixes with the int lengths of QByteArray without
// casts.
constexpr int kBlock = static_cast<int>(CPackageHasher::kBlockBytes);

QByteArray Reference(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(bytes, algorithm).toHex();
}

// Passes the bytes on in order, in pieces of pieceBytes with a shorter last one: 4097 bytes in
// pieces of 4096 make calls of 4096 and 1. Empty input makes no call at all. pieceBytes must be
// positive, or the loop would not advance.
void Feed(CPackageHasher& hasher, const QByteArray& bytes, int pieceBytes)
{
    for (int at = 0; at < bytes.size(); at += pieceBytes)
        hasher.Written(bytes.constData() + at, static_cast<std::size_t>(std::min(pieceBytes, bytes.size() - at)));
}

} // namespace

// Lengths around the block size, fed in the pieces a download writes.
TEST(PackageHasher, GivesTheDigestsOfTheWrittenBytes)
{
    // Nothing, one byte, one byte short of a 4096 piece, both sides of the block edge, and three
    // blocks with a remainder.
    const int lengths[] = {0, 1, 4095, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 100};
    for (const int length : lengths) {
        const QByteArray bytes = Noise(length, static_cast<quint32>(length) + 3);
        // A piece of kBlock + 7 crosses a block edge within a single write, whatever the block
        // size.
        for (const int piece : {1000, 4096, kBlock + 7}) {
            if (piece == 1000 && length > 2 * kBlock)
                continue;
            CPackageHasher hasher(true, true);
            hasher.Started();
            Feed(hasher, bytes, piece);
            hasher.Finish();
            const PackageDigests digests = hasher.Digests();
            EXPECT_EQ(digests.md5, Reference(bytes, QCryptographicHash::Md5)) << length << " in " << piece;
            EXPECT_EQ(digests.sha256, Reference(bytes, QCryptographicHash::Sha256)) << length << " in " << piece;
            // Asked only after Digests() has returned, so hashing still going on after Finish()
            // cannot upset the check.
            EXPECT_TRUE(hasher.IsDone());
        }
    }
}

TEST(PackageHasher, ComputesOnlyTheDigestsAskedFor)
{
    const QByteArray bytes = Noise(kBlock + 5, 1);
    for (const bool wantMd5 : {false, true}) {
        for (const bool wantSha256 : {false, true}) {
            // Neither Started() nor Finish() is called here: Digests() alone must give the
            // complete result.
            CPackageHasher hasher(wantMd5, wantSha256);
            Feed(hasher, bytes, 4096);
            const PackageDigests digests = hasher.Digests();
            EXPECT_EQ(digests.md5, wantMd5 ? Reference(bytes, QCryptographicHash::Md5) : QByteArray());
            EXPECT_EQ(digests.sha256, wantSha256 ? Reference(bytes, QCryptographicHash::Sha256) : QByteArray());
        }
    }
}

// A download that opens its file afresh, or continues a partial file, starts the sink over.
TEST(PackageHasher, StartingOverDropsWhatWasWrittenBefore)
{
    // More than two blocks, so that full blocks as well as a partly filled one have to be
    // forgotten.
    const QByteArray before = Noise(2 * kBlock + 11, 7);
    const QByteArray file = Noise(kBlock + 3, 8);
    CPackageHasher hasher(true, true);
    hasher.Started();
    Feed(hasher, before, 4096);
    hasher.Started();
    // left() gives a temporary that is gone once Feed returns, so the hasher must not read the
    // caller's bytes later.
    Feed(hasher, file.left(1000), 4096); // the part already on disk
    Feed(hasher, file.mid(1000), 4096);
    const PackageDigests digests = hasher.Digests();
    EXPECT_EQ(digests.md5, Reference(file, QCryptographicHash::Md5));
    EXPECT_EQ(digests.sha256, Reference(file, QCryptographicHash::Sha256));
}

// A hash still running is not done; the next packages are hashed at the same time.
TEST(PackageHasher, SeveralPackagesHashAtOnce)
{
    std::vector<QByteArray> packages;
    std::vector<std::unique_ptr<CPackageHasher>> hashers;
    for (quint32 i = 0; i < 6; ++i) {
        // Every package has its own length and seed, so digests swapped between hashers would
        // show.
        packages.push_back(Noise(5 * kBlock + static_cast<int>(i), 20 + i));
        hashers.push_back(std::make_unique<CPackageHasher>(true, true));
        Feed(*hashers.back(), packages.back(), 4096);
        EXPECT_FALSE(hashers.back()->IsDone()) << "done before the end of its bytes";
        hashers.back()->Finish();
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        const PackageDigests digests = hashers[i]->Digests();
        EXPECT_EQ(digests.md5, Reference(packages[i], QCryptographicHash::Md5)) << i;
        EXPECT_EQ(digests.sha256, Reference(packages[i], QCryptographicHash::Sha256)) << i;
    }
}

// A hasher dropped half-way (a failed run) ends its workers.
TEST(PackageHasher, EndsItsWorkersWhenDroppedUnfinished)
{
    auto hasher = std::make_unique<CPackageHasher>(true, true);
    Feed(*hasher, Noise(3 * kBlock, 9), 4096);
    // Neither Finish() nor Digests() came before, so the destructor alone has to end the work; a
    // hang here is the failure, and reaching the next line is the pass.
    hasher.reset();
    SUCCEED();
}
