#include "engine/releasekey.h"

#include "engine/keytext.h"
#include "engine/manifestsignature.h"
#include "releasekey_text.h"

// CMake has checked the key file already; this holds the same line for any other way in.
static_assert(keytext::Length(TALVO_RELEASE_KEY_TEXT) == 0 ||
                  keytext::IsKeyOfSize(TALVO_RELEASE_KEY_TEXT, manifestsignature::kPublicKeyBytes),
              "the release key is no 32-byte public key in canonical base64");

namespace releasekey {

QByteArray BuiltIn()
{
    static const QByteArray key =
        manifestsignature::DecodeKey(QByteArrayLiteral(TALVO_RELEASE_KEY_TEXT), manifestsignature::kPublicKeyBytes);
    return key;
}

} // namespace releasekey
