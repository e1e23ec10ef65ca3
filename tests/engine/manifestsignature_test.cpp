// The signature section of manifests: what it covers and what makes it fail.
#include "engine/keytext.h"
#include "engine/manifestsignature.h"

#include <gtest/gtest.h>

#include <functional>

using manifestsignature::Verdict;

namespace {

// Line ends are mixed here, "\r\n" in the settings and a bare "\n" around the notes, and the notes
// are not ASCII. Signing has to keep these bytes exactly as they are, which the startsWith and
// SignedPart checks rely on.
const QByteArray kManifest = "[files]\r\nversion=2.0\r\ncount=1\r\n[file.1]\r\nname=core.zip\r\nsha256=ab\r\n"
                             "[updateinfo]\n新版本\n";

// Each object makes a new pair, so two of them in one test stand for two unrelated signers.
struct Keys
{
    Keys() { manifestsignature::MakeKeyPair(&publicKey, &secretKey); }
    QByteArray publicKey;
    QByteArray secretKey;
};

struct SignatureCase
{
    const char* name;
    // Gets the correctly signed text and a second key pair, and returns the text to verify. The
    // verifying key is that of the first pair, so a case using other shows what a foreign
    // signature gives.
    std::function<QByteArray(const QByteArray& signedText, const Keys& other)> make;
    Verdict expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

class SignatureTest : public ::testing::TestWithParam<SignatureCase>
{
};

QByteArray FlipByte(QByteArray text, int at)
{
    // XOR with 1 changes the byte whatever its value and keeps the length: "[" (0x5B) becomes "Z"
    // (0x5A). The position must lie inside the text.
    text[at] = static_cast<char>(text.at(at) ^ 0x01);
    return text;
}

} // namespace

TEST_P(SignatureTest, VerdictOfTheCase)
{
    const Keys keys;
    const Keys other;
    const QByteArray signedText = manifestsignature::Sign(kManifest, keys.secretKey);
    // The cases cut and patch the text by position, so the manifest has to stand unchanged at its
    // start before they run.
    ASSERT_TRUE(signedText.startsWith(kManifest));
    EXPECT_EQ(manifestsignature::Verify(GetParam().make(signedText, other), keys.publicKey), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTest,
    ::testing::Values(
        SignatureCase{"AsSigned", [](const QByteArray& s, const Keys&) { return s; }, Verdict::Valid},
        SignatureCase{"LineEndsOfTheSectionAsLf",
                      [](QByteArray s, const Keys&) {
                          // Converts line ends from the section header on. The "\r\n" of the
                          // manifest itself are signed bytes and must stay.
                          const int at = s.lastIndexOf("[signature]");
                          return s.left(at) + s.mid(at).replace("\r\n", "\n");
                      },
                      Verdict::Valid},
        SignatureCase{"FirstByteChanged", [](const QByteArray& s, const Keys&) { return FlipByte(s, 0); },
                      Verdict::Invalid},
        SignatureCase{"ByteOfTheNotesChanged",
                      [](const QByteArray& s, const Keys&) { return FlipByte(s, kManifest.size() - 2); },
                      Verdict::Invalid},
        SignatureCase{"LineAddedBeforeTheSection",
                      [](const QByteArray& s, const Keys&) {
                          // The new line lands in front of the header and so among the signed
                          // bytes: the form is still right but the signature no longer fits. The
                          // same line after the signature gives Malformed instead.
                          const int at = s.lastIndexOf("[signature]");
                          return s.left(at) + "couldignore=0\r\n" + s.mid(at);
                      },
                      Verdict::Invalid},
        SignatureCase{"SignedByAnotherKey",
                      [](const QByteArray&, const Keys& other) { return manifestsignature::Sign(kManifest, other.secretKey); },
                      Verdict::Invalid},
        SignatureCase{"SectionRemoved", [](const QByteArray&, const Keys&) { return kManifest; }, Verdict::Missing},
        SignatureCase{"SectionNameInsideALine",
                      [](const QByteArray&, const Keys&) { return kManifest + "x[signature]\r\ned25519=AAAA\r\n"; },
                      Verdict::Missing},
        SignatureCase{"SettingAfterTheSignature",
                      [](const QByteArray& s, const Keys&) { return s + "couldignore=0\r\n"; }, Verdict::Malformed},
        SignatureCase{"SectionAfterTheSignature",
                      [](const QByteArray& s, const Keys&) { return s + "[files]\r\n"; }, Verdict::Malformed},
        SignatureCase{"SignatureCutShort", [](const QByteArray& s, const Keys&) { return s.left(s.size() - 8) + "\r\n"; },
                      Verdict::Malformed},
        SignatureCase{"SignatureNotBase64",
                      [](const QByteArray& s, const Keys&) {
                          QByteArray changed = s;
                          // Ten from the end falls among the digits, before the padding and the
                          // line end. The length stays right, and the character outside the
                          // alphabet alone spoils the value.
                          changed[changed.size() - 10] = '*';
                          return changed;
                      },
                      Verdict::Malformed},
        SignatureCase{"OtherKeyName",
                      [](QByteArray s, const Keys&) { return s.replace("ed25519=", "rsa="); }, Verdict::Malformed}),
    [](const ::testing::TestParamInfo<SignatureCase>& param) { return std::string(param.param.name); });

TEST(Signature, SigningAgainReplacesTheSectionAndSignsTheSameBytes)
{
    const Keys keys;
    const QByteArray once = manifestsignature::Sign(kManifest, keys.secretKey);
    // Sign has to drop the old section before signing; otherwise the second signature would cover
    // the first and the text would grow with each call.
    EXPECT_EQ(manifestsignature::Sign(once, keys.secretKey), once) << "Ed25519 signatures are deterministic";
    EXPECT_EQ(manifestsignature::SignedPart(once), kManifest);
    EXPECT_EQ(once.count("[signature]"), 1);
}

TEST(Signature, WrongKeySizesNeitherSignNorVerify)
{
    const Keys keys;
    // A public key has 32 bytes and is refused as a secret key; the refusal shows as an empty
    // result.
    EXPECT_TRUE(manifestsignature::Sign(kManifest, keys.publicKey).isEmpty());
    const QByteArray signedText = manifestsignature::Sign(kManifest, keys.secretKey);
    // The text is correctly signed, so the verdict comes from the key alone: 31 of 32 bytes, or
    // none, is Malformed and not Invalid.
    EXPECT_EQ(manifestsignature::Verify(signedText, keys.publicKey.left(31)), Verdict::Malformed);
    EXPECT_EQ(manifestsignature::Verify(signedText, QByteArray()), Verdict::Malformed);
}

TEST(Signature, KeyTextsDecodeOnlyInTheirCanonicalForm)
{
    const Keys keys;
    const QByteArray text = manifestsignature::EncodeKey(keys.publicKey);
    // A line end after the text is tolerated. The other calls show what is not: another expected
    // size, digits after the padding, a character outside the alphabet, and empty text.
    EXPECT_EQ(manifestsignature::DecodeKey(text + "\n", 32), keys.publicKey);
    EXPECT_TRUE(manifestsignature::DecodeKey(text, 64).isEmpty());
    EXPECT_TRUE(manifestsignature::DecodeKey(text + "AAAA", 32).isEmpty());
    EXPECT_TRUE(manifestsignature::DecodeKey("!" + text.mid(1), 32).isEmpty());
    EXPECT_TRUE(manifestsignature::DecodeKey(QByteArray(), 32).isEmpty());
}

namespace {

struct KeyTextCase
{
    const char* text;
    int bytes; // what the decoder yields: the byte count, -1 for a refused text
};

} // namespace

// The one decoder of key texts, also the one the build runs on the compiled-in key: of the
// 64 letters that could end a 32-byte key only the 16 with no stray bits are its text.
TEST(KeyText, OnlyCanonicalBase64Decodes)
{
    // In "AB==" the two digits are 0 and 1, that is 000000 000001. The first eight bits make the
    // byte 0 and the last four, 0001, are left over. Without the check on them, "AA==" and "AB=="
    // would both decode to that byte. The 32-byte texts ending in "A=" and "E=" both pass because
    // they differ in used bits: their last bytes are 0x20 and 0x21.
    const KeyTextCase cases[] = {
        {"", 0},
        {"AA==", 1},
        {"AB==", -1},   // unused bits set
        {"AAA=", 2},
        {"AAB=", -1},   // unused bits set
        {"AAAA", 3},
        {"AAA", -1},    // padding missing
        {"AAAAA===", -1},
        {"A===", -1},
        {"====", -1},
        {"AA=A", -1},   // "=" inside
        {"AA-_", -1},   // the URL alphabet is not this one
        {"AA AA", -1},
        {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=", 32},
        {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyB=", -1},
        {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyD=", -1},
        {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyE=", 32},
    };
    for (const KeyTextCase& c : cases) {
        unsigned char out[64] = {};
        EXPECT_EQ(keytext::Decode(c.text, keytext::Length(c.text), out, sizeof out), c.bytes) << c.text;
    }
    unsigned char small[2] = {};
    // Four digits make three bytes, one more than fits. The decoder refuses the text rather than
    // cutting the result.
    EXPECT_EQ(keytext::Decode("AAAA", 4, small, sizeof small), -1) << "more bytes than room";
    static_assert(keytext::IsKeyOfSize("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=", 32), "a key at compile time");
    static_assert(!keytext::IsKeyOfSize("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyB=", 32), "stray bits");
}

TEST(KeyText, EveryNonCanonicalLastDigitOfAKeyIsRefused)
{
    const Keys keys;
    const QByteArray text = manifestsignature::EncodeKey(keys.publicKey);
    int accepted = 0;
    for (const char digit : QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")) {
        QByteArray changed = text;
        // 32 bytes encode to 44 characters: 43 digits and one "=". Index 42 is therefore the last
        // digit, the one with two unused bits.
        changed[42] = digit;
        const QByteArray decoded = manifestsignature::DecodeKey(changed, 32);
        // The runtime decoder and the check usable at compile time must agree on each digit.
        EXPECT_EQ(decoded.isEmpty(), !keytext::IsKeyOfSize(changed.constData(), 32)) << changed.constData();
        if (!decoded.isEmpty()) {
            ++accepted;
            EXPECT_EQ(manifestsignature::EncodeKey(decoded), changed) << "one text per key";
        }
    }
    // Four of the last digit's six bits belong to the key and two must be zero, which leaves 2^4 =
    // 16 digits.
    EXPECT_EQ(accepted, 16);
}
