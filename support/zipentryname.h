#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

// How the names of zip entries are read. An archive says a name is UTF-8 with the UTF-8 flag
// (or an Info-ZIP Unicode path field); every other name is in the code page of the Windows
// that wrote it, which for this program's users is code page 936. The name's bytes are never
// used to guess its encoding: GBK names are often valid UTF-8 as well.
namespace zipentryname {

// The codec of names without the UTF-8 flag.
constexpr const char kUnflaggedCodec[] = "CP936";

// The name of entry index in Unicode; false when the archive has no name for it or its bytes
// are not valid in their encoding.
bool Read(zip_t* archive, zip_uint64_t index, QString* name);

// The two decodings, false for bytes that are not valid text in them.
bool DecodeUtf8(const QByteArray& bytes, QString* text);
bool DecodeUnflagged(const QByteArray& bytes, QString* text);

} // namespace zipentryname
