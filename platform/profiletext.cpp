/*
 * Converts profile files between bytes and text. StorageOf picks the storage from the leading
 * bytes, and Decode and Encode then take that value, so a file read and written with the same one
 * keeps its byte-order mark. Text that the System encoding cannot hold switches to UTF-16LE.
 */
#include "platform/profiletext.h"

namespace platform::profiletext {

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LeMark[] = "\xFF\xFE";

QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes(kUtf16LeMark, 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        // Low byte first: U+20AC is stored as AC 20.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString FromUtf16Le(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // A single byte left at the end is dropped, so 5 bytes give 2 characters.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<ushort>(static_cast<uchar>(bytes.at(i)) | static_cast<uchar>(bytes.at(i + 1)) << 8)));
    return text;
}

} // namespace

Storage StorageOf(const QByteArray& bytes, ProfileEncoding encoding)
{
    // A mark overrules the encoding asked for, which decides only for files without one, empty
    // files included.
    if (bytes.startsWith(kUtf16LeMark))
        return Storage::Utf16Le;
    if (bytes.startsWith(kUtf8Mark))
        return Storage::Utf8Bom;
    return encoding == ProfileEncoding::Utf8 ? Storage::Utf8 : Storage::System;
}

QString Decode(const QByteArray& bytes, Storage storage)
{
    switch (storage) {
    case Storage::Utf16Le:
        return FromUtf16Le(bytes.mid(2));
    case Storage::Utf8Bom:
        return QString::fromUtf8(bytes.mid(3));
    case Storage::Utf8:
        return QString::fromUtf8(bytes);
    case Storage::System:
        break;
    }
    return DecodeSystemProfileText(bytes);
}

QByteArray Encode(const QString& text, Storage storage)
{
    switch (storage) {
    case Storage::Utf16Le:
        return Utf16Le(text);
    case Storage::Utf8Bom:
        return QByteArray(kUtf8Mark) + text.toUtf8();
    case Storage::Utf8:
        return text.toUtf8();
    case Storage::System:
        break;
    }
    QByteArray bytes;
    // The fallback starts with its own mark, so the next StorageOf recognises the file as UTF-16LE
    // whatever encoding is passed.
    return EncodeSystemProfileText(text, &bytes) ? bytes : Utf16Le(text);
}

} // namespace platform::profiletext

namespace platform {

QString DecodeProfileBytes(const QByteArray& bytes, ProfileEncoding encoding)
{
    return profiletext::Decode(bytes, profiletext::StorageOf(bytes, encoding));
}

} // namespace platform
