#include "platform/privateprofile.h"

#include "platform/win32/widestring.h"

#include <windows.h>

// The private-profile functions store a file without a byte-order mark in the ANSI code page.
namespace platform {

QString DecodeSystemProfileText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.constData(), bytes.size(), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.constData(), bytes.size(), &text[0], length);
    return QString::fromStdWString(text);
}

// A character the code page lacks would come back as "?" or as a look-alike: the conversion
// takes no best-fit characters and tells when it had to use the default one.
bool EncodeSystemProfileText(const QString& text, QByteArray* bytes)
{
    bytes->clear();
    if (text.isEmpty())
        return true;
    const UINT codePage = ::GetACP();
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* pUsedDefault = utf8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(codePage, flags, Wide(text), text.size(), nullptr, 0, nullptr, pUsedDefault);
    if (length <= 0 || usedDefault)
        return false;
    bytes->resize(length);
    ::WideCharToMultiByte(codePage, flags, Wide(text), text.size(), bytes->data(), length, nullptr, nullptr);
    // Characters beyond the Basic Multilingual Plane in a double-byte code page: refused too.
    return DecodeSystemProfileText(*bytes) == text;
}

} // namespace platform
