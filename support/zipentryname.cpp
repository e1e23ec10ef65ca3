#include "support/zipentryname.h"

#include <QTextCodec>

#include <cstring>

namespace zipentryname {

namespace {

bool DecodeWith(QTextCodec* codec, const QByteArray& bytes, QString* text)
{
    if (codec == nullptr)
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString decoded = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    *text = decoded;
    return true;
}

} // namespace

bool DecodeUtf8(const QByteArray& bytes, QString* text)
{
    return DecodeWith(QTextCodec::codecForName("UTF-8"), bytes, text);
}

// The code page decoder keeps no count of bad bytes: a name is valid when it encodes back to
// exactly its bytes.
bool DecodeUnflagged(const QByteArray& bytes, QString* text)
{
    QTextCodec* codec = QTextCodec::codecForName(kUnflaggedCodec);
    QString decoded;
    if (!DecodeWith(codec, bytes, &decoded) || codec->fromUnicode(decoded) != bytes)
        return false;
    *text = decoded;
    return true;
}

bool Read(zip_t* archive, zip_uint64_t index, QString* name)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr)
        return false;
    const QByteArray bytes(raw);
    // In the strict reading libzip hands a name known to be UTF-8 over as stored and converts
    // any other from CP437, which changes every byte above 127: equal readings are a flagged
    // name or plain ASCII, which UTF-8 reads alike.
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (strict == nullptr)
        return false;
    if (std::strcmp(strict, bytes.constData()) == 0)
        return DecodeUtf8(bytes, name);
    return DecodeUnflagged(bytes, name);
}

} // namespace zipentryname
