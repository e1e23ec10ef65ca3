#include "support/talvosha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define TALVO_SHA256_X86 1
#include <immintrin.h>
#endif

namespace {

// The initial hash value: the first 32 bits of the fractional parts of the square roots of
// the first eight primes.
constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

#ifdef TALVO_SHA256_X86

// The round constants: the first 32 bits of the fractional parts of the cube roots of the
// first 64 primes.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

#define TALVO_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four message words of a block: the bytes are big-endian words, lane 0 the first.
TALVO_SHA_TARGET inline __m128i LoadWords(const unsigned char* bytes)
{
    const __m128i swapWordBytes = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), swapWordBytes);
}

// The next four schedule words W[t..t+3] from the sixteen before them (w0 holds W[t-16..t-13],
// w3 W[t-4..t-1]): W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16].
TALVO_SHA_TARGET inline __m128i NextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3)
{
    const __m128i withSigma0 = _mm_sha256msg1_epu32(w0, w1); // W[t-16+i] + s0(W[t-15+i])
    const __m128i minus7 = _mm_alignr_epi8(w3, w2, 4);        // W[t-7..t-4]
    return _mm_sha256msg2_epu32(_mm_add_epi32(withSigma0, minus7), w3);
}

// Rounds 4*group .. 4*group+3. abef holds the working variables a, b, e, f (a in the top lane),
// cdgh holds c, d, g, h; each instruction does two rounds and yields the new a, b, e, f, while
// the old a, b, e, f become the new c, d, g, h.
TALVO_SHA_TARGET inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words, int group)
{
    __m128i plusConstants =
        _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
    __m128i next = _mm_sha256rnds2_epu32(cdgh, abef, plusConstants);
    cdgh = abef;
    abef = next;
    plusConstants = _mm_shuffle_epi32(plusConstants, 0x0e); // the upper two words down
    next = _mm_sha256rnds2_epu32(cdgh, abef, plusConstants);
    cdgh = abef;
    abef = next;
}

TALVO_SHA_TARGET void CompressBlocksWithShaInstructions(uint32_t state[8], const unsigned char* data, qint64 blocks)
{
    __m128i abef = _mm_set_epi32(static_cast<int>(state[0]), static_cast<int>(state[1]), static_cast<int>(state[4]),
                                 static_cast<int>(state[5]));
    __m128i cdgh = _mm_set_epi32(static_cast<int>(state[2]), static_cast<int>(state[3]), static_cast<int>(state[6]),
                                 static_cast<int>(state[7]));
    for (qint64 block = 0; block < blocks; ++block, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w0 = LoadWords(data);
        __m128i w1 = LoadWords(data + 16);
        __m128i w2 = LoadWords(data + 32);
        __m128i w3 = LoadWords(data + 48);
        FourRounds(abef, cdgh, w0, 0);
        FourRounds(abef, cdgh, w1, 1);
        FourRounds(abef, cdgh, w2, 2);
        FourRounds(abef, cdgh, w3, 3);
        for (int group = 4; group < 16; group += 4) {
            w0 = NextWords(w0, w1, w2, w3);
            FourRounds(abef, cdgh, w0, group);
            w1 = NextWords(w1, w2, w3, w0);
            FourRounds(abef, cdgh, w1, group + 1);
            w2 = NextWords(w2, w3, w0, w1);
            FourRounds(abef, cdgh, w2, group + 2);
            w3 = NextWords(w3, w0, w1, w2);
            FourRounds(abef, cdgh, w3, group + 3);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    alignas(16) uint32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), abef);     // f, e, b, a
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), cdgh); // h, g, d, c
    state[0] = lanes[3];
    state[1] = lanes[2];
    state[2] = lanes[7];
    state[3] = lanes[6];
    state[4] = lanes[1];
    state[5] = lanes[0];
    state[6] = lanes[5];
    state[7] = lanes[4];
}

#else

void CompressBlocksWithShaInstructions(uint32_t*, const unsigned char*, qint64) {}

#endif

void StoreBigEndian(uint64_t value, unsigned char* bytes, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
}

} // namespace

bool CTalvoSha256::HasProcessorSupport()
{
#ifdef TALVO_SHA256_X86
    static const bool supported = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    return supported;
#else
    return false;
#endif
}

CTalvoSha256::CTalvoSha256(Engine engine)
    : m_hardware(HasProcessorSupport() &&
                 (engine == Engine::OwnInstructions ||
                  (engine == Engine::Fastest && !platform::CSystemDigest::UsesShaInstructionsWherePresent()))),
      m_portable(QCryptographicHash::Sha256)
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
    if (engine == Engine::Portable || engine == Engine::OwnInstructions || m_hardware)
        return;
    m_pSystem = std::make_unique<platform::CSystemDigest>(platform::CSystemDigest::Algorithm::Sha256);
    if (!m_pSystem->IsValid())
        m_pSystem.reset();
}

void CTalvoSha256::AddData(const char* data, qint64 length)
{
    if (length <= 0)
        return;
    if (m_pSystem != nullptr) {
        m_pSystem->AddData(data, length);
        return;
    }
    if (!m_hardware) {
        // QCryptographicHash takes an int length: large pieces go in parts.
        constexpr qint64 kMostPerCall = 1 << 30;
        for (qint64 done = 0; done < length; done += kMostPerCall)
            m_portable.addData(data + done, static_cast<int>(std::min(kMostPerCall, length - done)));
        return;
    }
    AddToHardwareState(reinterpret_cast<const unsigned char*>(data), length);
}

void CTalvoSha256::AddToHardwareState(const unsigned char* data, qint64 length)
{
    m_totalBytes += static_cast<uint64_t>(length);
    if (m_pendingBytes > 0) {
        const int taken = static_cast<int>(std::min<qint64>(kBlockBytes - m_pendingBytes, length));
        std::memcpy(m_pending + m_pendingBytes, data, static_cast<size_t>(taken));
        m_pendingBytes += taken;
        data += taken;
        length -= taken;
        if (m_pendingBytes < kBlockBytes)
            return;
        CompressBlocksWithShaInstructions(m_state, m_pending, 1);
        m_pendingBytes = 0;
    }
    const qint64 wholeBlocks = length / kBlockBytes;
    if (wholeBlocks > 0)
        CompressBlocksWithShaInstructions(m_state, data, wholeBlocks);
    const qint64 rest = length - wholeBlocks * kBlockBytes;
    std::memcpy(m_pending, data + wholeBlocks * kBlockBytes, static_cast<size_t>(rest));
    m_pendingBytes = static_cast<int>(rest);
}

QByteArray CTalvoSha256::Result()
{
    if (m_pSystem != nullptr)
        return m_pSystem->Result();
    if (!m_hardware)
        return m_portable.result();
    // The padding: one 1 bit, zeros up to 8 bytes short of a block end, the length in bits.
    unsigned char tail[2 * kBlockBytes] = {};
    std::memcpy(tail, m_pending, static_cast<size_t>(m_pendingBytes));
    tail[m_pendingBytes] = 0x80;
    const int tailBytes = m_pendingBytes + 1 + 8 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
    StoreBigEndian(m_totalBytes * 8, tail + tailBytes - 8, 8);
    CompressBlocksWithShaInstructions(m_state, tail, tailBytes / kBlockBytes);
    m_pendingBytes = 0;

    QByteArray digest(32, '\0');
    for (int word = 0; word < 8; ++word)
        StoreBigEndian(m_state[word], reinterpret_cast<unsigned char*>(digest.data()) + 4 * word, 4);
    return digest;
}
