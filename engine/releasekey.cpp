#include "engine/releasekey.h"

#include "engine/manifestsignature.h"
#include "releasekey_text.h"

namespace releasekey {

QByteArray BuiltIn()
{
    static const QByteArray key =
        manifestsignature::DecodeKey(QByteArrayLiteral(TALVO_RELEASE_KEY_TEXT), manifestsignature::kPublicKeyBytes);
    return key;
}

} // namespace releasekey
