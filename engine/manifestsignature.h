#pragma once

#include <QByteArray>
#include <QString>

// Signed manifests: the publisher appends one last section
//
//   [signature]
//   ed25519=<base64 of the 64-byte Ed25519 signature>
//
// whose signature covers every byte of the file before the "[signature]" line. An INI reader
// that knows nothing of it sees one more section and nothing else changes.
namespace manifestsignature {

constexpr int kPublicKeyBytes = 32;
constexpr int kSecretKeyBytes = 64;
constexpr int kSignatureBytes = 64;

enum class Verdict { Valid, Missing, Malformed, Invalid };

// The bytes the signature covers: everything before the last line that is "[signature]";
// the whole content when there is no such line.
QByteArray SignedPart(const QByteArray& content);

// Checks content against a raw 32-byte public key. Missing: no signature section; Malformed:
// a section that is not exactly one "ed25519=" line of 64 base64-encoded bytes, or a key of
// the wrong size; Invalid: the signature does not match.
Verdict Verify(const QByteArray& content, const QByteArray& publicKey);
const char* VerdictText(Verdict verdict);

// The content with a signature section made with a raw 64-byte secret key appended; an
// earlier signature section is replaced. Empty when the key has the wrong size.
QByteArray Sign(const QByteArray& content, const QByteArray& secretKey);

// True when a raw 64-byte secret key is whole: its second half is the public key its first
// half (the seed) gives. A key with a flipped bit would sign releases no updater accepts.
bool SecretKeyIsWhole(const QByteArray& secretKey);
// The public half of a raw secret key.
QByteArray PublicHalf(const QByteArray& secretKey);

// A fresh key pair, raw bytes.
bool MakeKeyPair(QByteArray* publicKey, QByteArray* secretKey);

// Key files hold one line of base64 text. Empty when the text is no key of that size.
QByteArray DecodeKey(const QByteArray& text, int expectedBytes);
QByteArray EncodeKey(const QByteArray& key);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
QByteArray Sha256OfFile(const QString& path);

} // namespace manifestsignature
