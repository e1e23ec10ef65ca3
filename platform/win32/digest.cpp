/*
 * Computes an MD5 or SHA-256 digest of data handed over in pieces, using the system's CNG
 * provider. The constructor opens the provider and a hash, AddData feeds the hash, and Result
 * finishes it. Errors are kept in the shared State instead of being reported at once: a failed
 * setup leaves the hash handle null, a failed piece sets bFailed, and either makes Result return
 * an empty array. Result ends the hash, so it comes last and yields a digest once.
 */
#include "platform/digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <vector>

namespace platform {

// Cryptography API: Next Generation, the system's own implementation.
struct CSystemDigest::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ULONG nDigestBytes = 0;
    bool bFailed = false;
};

namespace {

bool Succeeded(NTSTATUS status)
{
    // NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
    // negative.
    return status >= 0;
}

} // namespace

CSystemDigest::CSystemDigest(Algorithm algorithm) : m_pState(std::make_unique<State>())
{
    State& state = *m_pState;
    const wchar_t* name = algorithm == Algorithm::Md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
    ULONG written = 0;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&state.algorithm, name, nullptr, 0))) {
        state.algorithm = nullptr;
        return;
    }
    // The digest length is fetched first (16 bytes for MD5, 32 for SHA-256) because Result sizes
    // its buffer by it. With no buffer given for the hash object, the system allocates and frees
    // that memory itself.
    if (!Succeeded(::BCryptGetProperty(state.algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&state.nDigestBytes),
                                       sizeof state.nDigestBytes, &written, 0)) ||
        !Succeeded(::BCryptCreateHash(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0)))
        state.hash = nullptr;
}

CSystemDigest::~CSystemDigest()
{
    // The hash goes before the provider it was created from. Either handle may be null after a
    // failed setup.
    if (m_pState->hash != nullptr)
        ::BCryptDestroyHash(m_pState->hash);
    if (m_pState->algorithm != nullptr)
        ::BCryptCloseAlgorithmProvider(m_pState->algorithm, 0);
}

// Which code the system's provider runs differs between Windows releases (and Wine).
bool CSystemDigest::UsesShaInstructionsWherePresent()
{
    return false;
}

bool CSystemDigest::IsValid() const
{
    return m_pState->hash != nullptr;
}

// BCryptHashData takes a 32-bit length: large pieces go in parts.
void CSystemDigest::AddData(const char* data, qint64 length)
{
    if (!IsValid())
        return;
    constexpr qint64 kMostPerCall = 1 << 30;
    // For 2.5 GiB the parts are 1, 1 and 0.5 GiB; done then steps to 3 GiB, past length, and the
    // loop ends. The first failed part stops it, since a digest with a gap would be wrong.
    for (qint64 done = 0; done < length && !m_pState->bFailed; done += kMostPerCall) {
        const ULONG part = static_cast<ULONG>(std::min(kMostPerCall, length - done));
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data + done));
        m_pState->bFailed = !Succeeded(::BCryptHashData(m_pState->hash, bytes, part, 0));
    }
}

QByteArray CSystemDigest::Result()
{
    if (!IsValid() || m_pState->bFailed)
        return QByteArray();
    QByteArray digest(static_cast<int>(m_pState->nDigestBytes), '\0');
    if (!Succeeded(::BCryptFinishHash(m_pState->hash, reinterpret_cast<PUCHAR>(digest.data()), m_pState->nDigestBytes, 0)))
        return QByteArray();
    return digest;
}

} // namespace platform
