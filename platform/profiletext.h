#pragma once

#include "platform/privateprofile.h"

#include <QByteArray>
#include <QString>

// How the profile reader and writer turn a file's bytes into text and back.
namespace platform::profiletext {

enum class Storage {
    Utf16Le,  // a UTF-16LE byte-order mark, then UTF-16LE
    Utf8Bom,  // a UTF-8 byte-order mark, then UTF-8
    Utf8,     // UTF-8 without a mark
    System,   // the System encoding without a mark
};

// How bytes already in a file are stored: their byte-order mark, else the file's encoding.
Storage StorageOf(const QByteArray& bytes, ProfileEncoding encoding);

// The text of bytes stored that way, without the byte-order mark.
QString Decode(const QByteArray& bytes, Storage storage);

// The bytes of text stored that way, with its byte-order mark. Text the System encoding cannot
// hold is stored as UTF-16LE with a mark instead, which every private-profile reader takes.
QByteArray Encode(const QString& text, Storage storage);

} // namespace platform::profiletext
