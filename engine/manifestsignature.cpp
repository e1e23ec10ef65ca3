/*
 * Puts an Ed25519 signature at the end of a manifest and checks it again, using libsodium. Signing
 * and checking cut the content at the same offset, found by one backward search for the section
 * line, so both work on the same bytes. Signature text read from a manifest goes through the same
 * strict base64 decoding as key text, which turns any wrong length into an empty array. Nothing is
 * kept here between calls, but each function that signs, verifies or makes keys first makes sure
 * libsodium is initialised and reports failure if it is not.
 */
#include "engine/manifestsignature.h"

#include "engine/keytext.h"
#include "engine/packagedigests.h"

#include <QList>

#include <sodium.h>

namespace manifestsignature {

namespace {

const QByteArray kSectionLine = QByteArrayLiteral("[signature]");
const QByteArray kKeyPrefix = QByteArrayLiteral("ed25519=");

bool SodiumReady()
{
    return sodium_init() >= 0; // 1 when it ran before: safe to call from any thread, any number of times
}

// Offset of the last line that is exactly "[signature]" (with an optional CR), or -1.
int SectionStart(const QByteArray& content)
{
    int from = content.size();
    // A rejected match at offset 0 sets from to -1 and must end the loop here: lastIndexOf takes a
    // negative start as counted from the end and would search the whole content again.
    while (from >= 0) {
        const int found = content.lastIndexOf(kSectionLine, from);
        if (found < 0)
            return -1;
        const bool atLineStart = found == 0 || content.at(found - 1) == '\n';
        const int after = found + kSectionLine.size();
        const bool atLineEnd = after == content.size() || content.at(after) == '\n' ||
                               (content.at(after) == '\r' && (after + 1 == content.size() || content.at(after + 1) == '\n'));
        if (atLineStart && atLineEnd)
            return found;
        from = found - 1;
    }
    return -1;
}

// The signature of a section that reads "[signature]", one "ed25519=<base64>" line and
// nothing else but line ends; empty otherwise.
QByteArray SignatureOfSection(const QByteArray& section)
{
    QList<QByteArray> lines = section.split('\n');
    QList<QByteArray> filled;
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are dropped, so the empty piece that split yields after the final line end
        // does not count towards the two lines required below.
        if (!line.isEmpty())
            filled << line;
    }
    if (filled.size() != 2 || filled.at(0) != kSectionLine || !filled.at(1).startsWith(kKeyPrefix))
        return QByteArray();
    return DecodeKey(filled.at(1).mid(kKeyPrefix.size()), kSignatureBytes);
}

} // namespace

QByteArray SignedPart(const QByteArray& content)
{
    const int start = SectionStart(content);
    return start < 0 ? content : content.left(start);
}

Verdict Verify(const QByteArray& content, const QByteArray& publicKey)
{
    const int start = SectionStart(content);
    if (start < 0)
        return Verdict::Missing;
    const QByteArray signature = SignatureOfSection(content.mid(start));
    // A libsodium that cannot be initialised also ends up as Malformed, so Valid is returned only
    // after a real check.
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes || !SodiumReady())
        return Verdict::Malformed;
    const bool matches =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(content.constData()),
                                    static_cast<unsigned long long>(start),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    return matches ? Verdict::Valid : Verdict::Invalid;
}

const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return "valid";
    case Verdict::Missing: return "no signature section";
    case Verdict::Malformed: return "a malformed signature section";
    case Verdict::Invalid: return "a signature that does not match the release key";
    }
    return "";
}

QByteArray Sign(const QByteArray& content, const QByteArray& secretKey)
{
    if (secretKey.size() != kSecretKeyBytes || !SodiumReady())
        return QByteArray();
    QByteArray body = SignedPart(content);
    // The line end is added before signing because it lies in front of the section and Verify
    // counts it: "a=1" is signed as the 5 bytes "a=1\r\n" and the section then starts at offset 5.
    // Without it the section line would be glued to the last line and not be found.
    if (!body.isEmpty() && !body.endsWith('\n'))
        body += "\r\n";
    unsigned char signature[kSignatureBytes];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.constData()),
                         static_cast<unsigned long long>(body.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    const QByteArray encoded = QByteArray(reinterpret_cast<const char*>(signature), kSignatureBytes).toBase64();
    sodium_memzero(signature, sizeof signature);
    return body + kSectionLine + "\r\n" + kKeyPrefix + encoded + "\r\n";
}

bool SecretKeyIsWhole(const QByteArray& secretKey)
{
    if (secretKey.size() != kSecretKeyBytes || !SodiumReady())
        return false;
    unsigned char pk[kPublicKeyBytes];
    unsigned char sk[kSecretKeyBytes];
    // The first 32 bytes are the seed; the public key derived from them must equal bytes 32 to 63.
    // The rebuilt secret key is not needed for that and is wiped at once.
    const bool derived = crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(secretKey.constData())) == 0;
    sodium_memzero(sk, sizeof sk);
    return derived && sodium_memcmp(pk, secretKey.constData() + crypto_sign_SEEDBYTES, kPublicKeyBytes) == 0;
}

QByteArray PublicHalf(const QByteArray& secretKey)
{
    return secretKey.size() == kSecretKeyBytes ? secretKey.right(kPublicKeyBytes) : QByteArray();
}

// Both pointers must be valid; they are written only on success. The stack copy of the secret key
// is wiped, and the caller's array then holds it.
bool MakeKeyPair(QByteArray* publicKey, QByteArray* secretKey)
{
    if (!SodiumReady())
        return false;
    unsigned char pk[kPublicKeyBytes];
    unsigned char sk[kSecretKeyBytes];
    if (crypto_sign_keypair(pk, sk) != 0)
        return false;
    *publicKey = QByteArray(reinterpret_cast<const char*>(pk), kPublicKeyBytes);
    *secretKey = QByteArray(reinterpret_cast<const char*>(sk), kSecretKeyBytes);
    sodium_memzero(sk, sizeof sk);
    return true;
}

QByteArray DecodeKey(const QByteArray& text, int expectedBytes)
{
    const QByteArray trimmed = text.trimmed();
    // Base64 yields 3 bytes for 4 characters, so a buffer as long as the text is always large
    // enough: 88 characters with two "=" give 88 / 4 * 3 - 2 = 64 bytes. Trimming first matters
    // because the decoder rejects the line end of a key file.
    QByteArray decoded(trimmed.size(), '\0');
    const int size = keytext::Decode(trimmed.constData(), static_cast<std::size_t>(trimmed.size()),
                                     reinterpret_cast<unsigned char*>(decoded.data()),
                                     static_cast<std::size_t>(decoded.size()));
    if (size != expectedBytes)
        return QByteArray();
    decoded.truncate(size);
    return decoded;
}

QByteArray EncodeKey(const QByteArray& key)
{
    return key.toBase64();
}

QByteArray Sha256OfFile(const QString& path)
{
    // With MD5 switched off no worker is started, and the file is read on the calling thread.
    return DigestPackageFile(path, false, true).sha256;
}

} // namespace manifestsignature
