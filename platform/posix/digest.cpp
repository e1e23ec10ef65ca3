#include "platform/digest.h"

#include <openssl/evp.h>

#include <algorithm>

namespace platform {

// Debian's libcrypto: assembly for each processor generation, chosen at run time.
struct CSystemDigest::State
{
    EVP_MD_CTX* context = nullptr;
    bool bFailed = false;
};

CSystemDigest::CSystemDigest(Algorithm algorithm) : m_pState(std::make_unique<State>())
{
    m_pState->context = EVP_MD_CTX_new();
    const EVP_MD* md = algorithm == Algorithm::Md5 ? EVP_md5() : EVP_sha256();
    if (m_pState->context != nullptr && EVP_DigestInit_ex(m_pState->context, md, nullptr) != 1) {
        EVP_MD_CTX_free(m_pState->context);
        m_pState->context = nullptr;
    }
}

CSystemDigest::~CSystemDigest()
{
    EVP_MD_CTX_free(m_pState->context);
}

// libcrypto picks its SHA-extension code at run time (and OPENSSL_ia32cap can mask it, as on a
// processor without them).
bool CSystemDigest::UsesShaInstructionsWherePresent()
{
    return true;
}

bool CSystemDigest::IsValid() const
{
    return m_pState->context != nullptr;
}

void CSystemDigest::AddData(const char* data, qint64 length)
{
    if (!IsValid() || length <= 0)
        return;
    if (EVP_DigestUpdate(m_pState->context, data, static_cast<size_t>(length)) != 1)
        m_pState->bFailed = true;
}

QByteArray CSystemDigest::Result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!IsValid() || m_pState->bFailed || EVP_DigestFinal_ex(m_pState->context, digest, &size) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(size));
}

} // namespace platform
