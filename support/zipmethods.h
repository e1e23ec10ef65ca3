#pragma once

#include <QString>

#include <zip.h>

// Compression and encryption methods of zip entries, as far as the extractor can read them.
namespace zipmethods {

// The name of a compression method with its number ("Deflate64 (9)").
QString CompressionName(zip_int32_t method);
// The name of an encryption method with its number ("traditional PKWARE (1)").
QString EncryptionName(zip_uint16_t method);

// Empty when the entry can be read; otherwise why not ("compression method LZMA (14)",
// "encryption traditional PKWARE (1)").
QString Unsupported(const zip_stat_t& stat);

} // namespace zipmethods
