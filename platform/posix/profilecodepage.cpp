#include "platform/privateprofile.h"

// The local 8-bit code page here is UTF-8, which holds every character.
namespace platform {

QString DecodeSystemProfileText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

bool EncodeSystemProfileText(const QString& text, QByteArray* bytes)
{
    *bytes = text.toUtf8();
    return true;
}

} // namespace platform
