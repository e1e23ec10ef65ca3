/*
 * Checks platform::CSystemDigest against published MD5 and SHA-256 values and against Qt's own
 * implementation. Both tests go through one helper that feeds the data in pieces and returns the
 * digest as lower-case hex.
 */
#include "platform/digest.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using Algorithm = platform::CSystemDigest::Algorithm;

// pieceBytes must be positive or the loop would never advance. For empty data the loop does not
// run, so the digest is taken without any AddData call.
QByteArray HexDigest(Algorithm algorithm, const QByteArray& data, int pieceBytes)
{
    platform::CSystemDigest digest(algorithm);
    EXPECT_TRUE(digest.IsValid());
    for (int at = 0; at < data.size(); at += pieceBytes)
        digest.AddData(data.constData() + at, std::min(pieceBytes, data.size() - at));
    return digest.Result().toHex();
}

} // namespace

TEST(SystemDigest, GivesThePublishedDigests)
{
    const struct {
        Algorithm algorithm;
        QByteArray data;
        QByteArray digest;
    } cases[] = {
        {Algorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Algorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Algorithm::Md5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {Algorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Algorithm::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Algorithm::Sha256, QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // One byte more than the size feeds the data in a single piece, and keeps the step at 1 rather
    // than 0 for empty data.
    for (const auto& c : cases)
        EXPECT_EQ(HexDigest(c.algorithm, c.data, c.data.size() + 1), c.digest) << c.data.left(60).toStdString();
}

TEST(SystemDigest, GivesTheSameDigestWhateverThePieces)
{
    // The length is no multiple of the larger pieces, so they end on a short one: with 64 bytes,
    // 1093 full pieces leave 49.
    QByteArray data(70001, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + 7);
    // Both algorithms work on 64-byte blocks, so 63, 64 and 65 fall just below, on and just above
    // a block boundary.
    for (const int piece : {1, 63, 64, 65, 4097, 65536}) {
        EXPECT_EQ(HexDigest(Algorithm::Md5, data, piece), QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(HexDigest(Algorithm::Sha256, data, piece),
                  QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
}
