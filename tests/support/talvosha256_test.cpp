/*
 * Runs one set of checks over four engine choices of CTalvoSha256, comparing digests with fixed
 * values and with QCryptographicHash, for whole input and for input cut into pieces. Two further
 * checks tie the engine that was asked for to the one that does the work, depending on the
 * processor and the system digest. A separate test holds the processor detection against
 * /proc/cpuinfo.
 */
#include "support/talvosha256.h"

#include "common/testsupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::Noise;

namespace {

using Engine = CTalvoSha256::Engine;

// Feeds the data in steps of pieceBytes, the last one shorter: 70000 bytes in pieces of 4097 give
// 17 full pieces and one of 351. The step must be above zero or the loop would not advance. Empty
// data never reaches AddData.
QByteArray HexDigest(Engine engine, const QByteArray& data, int pieceBytes)
{
    CTalvoSha256 hash(engine);
    for (int at = 0; at < data.size(); at += pieceBytes)
        hash.AddData(data.constData() + at, std::min(pieceBytes, data.size() - at));
    return hash.Result().toHex();
}

QByteArray Reference(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

class Sha256Test : public ::testing::TestWithParam<Engine>
{
};

} // namespace

TEST_P(Sha256Test, GivesThePublishedDigests)
{
    const struct {
        QByteArray data;
        QByteArray digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // One more than the size passes the data in a single call and keeps the step above zero for
    // the empty case.
    for (const auto& c : cases)
        EXPECT_EQ(HexDigest(GetParam(), c.data, c.data.size() + 1), c.digest) << c.data.left(60).toStdString();
}

// Around every place where the padding takes one block or two, and a large file's size.
TEST_P(Sha256Test, MatchesQCryptographicHashOverManyLengths)
{
    // Padding takes at least 9 bytes: 55 + 9 fills one block of 64, while 56 needs a second; 119
    // and 120 are the same step one block later.
    const int lengths[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 111, 119, 120, 127, 128, 129, 1000, 4096, (1 << 20) + 7};
    for (const int length : lengths) {
        const QByteArray data = Noise(length, static_cast<quint32>(length) + 1);
        EXPECT_EQ(HexDigest(GetParam(), data, length + 1), Reference(data)) << "length " << length;
    }
}

// Pieces that leave part of a block pending, fill it exactly, or span several blocks.
TEST_P(Sha256Test, GivesTheSameDigestWhateverThePieces)
{
    const QByteArray data = Noise(70000, 99);
    const QByteArray whole = Reference(data);
    for (const int piece : {1, 7, 63, 64, 65, 100, 128, 4097, 65536})
        EXPECT_EQ(HexDigest(GetParam(), data, piece), whole) << "pieces of " << piece;
}

TEST_P(Sha256Test, UsesItsOwnProcessorInstructionsOnlyWhereTheSystemDigestDoesNot)
{
    const CTalvoSha256 hash(GetParam());
    // Portable and System never want them; Fastest does only if the system digest would not use
    // them itself.
    const bool wanted = GetParam() == Engine::OwnInstructions ||
                        (GetParam() == Engine::Fastest && !platform::CSystemDigest::UsesShaInstructionsWherePresent());
    EXPECT_EQ(hash.UsesProcessorInstructions(), wanted && CTalvoSha256::HasProcessorSupport());
}

// Both builds have a system digest: without the SHA instructions it does the work.
TEST_P(Sha256Test, UsesTheSystemDigestUnlessPortableOrTheInstructionsAreUsed)
{
    const CTalvoSha256 hash(GetParam());
    // OwnInstructions on a processor without them therefore reports neither path.
    const bool systemAllowed = GetParam() == Engine::Fastest || GetParam() == Engine::System;
    EXPECT_EQ(hash.UsesSystemDigest(), systemAllowed && !hash.UsesProcessorInstructions());
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& row)
{
    switch (row.param) {
    case Engine::Fastest:
        return "Fastest";
    case Engine::System:
        return "System";
    case Engine::OwnInstructions:
        return "OwnInstructions";
    case Engine::Portable:
        break;
    }
    // Reached by Portable, which breaks out of the switch.
    return "Portable";
}

INSTANTIATE_TEST_SUITE_P(Engines, Sha256Test, ::testing::Values(Engine::Fastest, Engine::System, Engine::Portable, Engine::OwnInstructions),
                         EngineName);

// Without this the fast path would quietly never run where the tests run.
TEST(Sha256Detection, FindsTheInstructionsTheKernelReports)
{
    QFile cpuinfo("/proc/cpuinfo");
    if (!cpuinfo.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/cpuinfo";
    const QByteArray flags = cpuinfo.readAll();
    // The leading space keeps a longer flag that merely ends in these letters from matching.
    if (!flags.contains(" sha_ni") || !flags.contains(" sse4_1"))
        GTEST_SKIP() << "this processor has no SHA instructions";
    EXPECT_TRUE(CTalvoSha256::HasProcessorSupport());
}
