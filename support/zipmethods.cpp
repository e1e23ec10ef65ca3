/*
 * Decides from a zip entry's stat record whether the entry can be extracted, and words the refusal
 * when it cannot. Unsupported makes the decision and takes the method's name from the two lookup
 * functions, which append the raw number so that a method missing from their tables can still be
 * identified in the message.
 */
#include "support/zipmethods.h"

namespace zipmethods {

namespace {

QString WithNumber(const char* name, int number)
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(number);
}

} // namespace

QString CompressionName(zip_int32_t method)
{
    switch (method) {
    case 0: return WithNumber("stored", method);
    case 1: return WithNumber("shrunk", method);
    case 6: return WithNumber("imploded", method);
    case 8: return WithNumber("Deflate", method);
    case 9: return WithNumber("Deflate64", method);
    case 10: return WithNumber("PKWARE imploding", method);
    case 12: return WithNumber("bzip2", method);
    case 14: return WithNumber("LZMA", method);
    case 93: return WithNumber("Zstandard", method);
    case 95: return WithNumber("xz", method);
    case 96: return WithNumber("JPEG", method);
    case 97: return WithNumber("WavPack", method);
    case 98: return WithNumber("PPMd", method);
    case 99: return WithNumber("AES", method);
    default: return WithNumber("unknown", method);
    }
}

QString EncryptionName(zip_uint16_t method)
{
    switch (method) {
    case ZIP_EM_TRAD_PKWARE: return WithNumber("traditional PKWARE", method);
    case ZIP_EM_AES_128: return WithNumber("AES-128", method);
    case ZIP_EM_AES_192: return WithNumber("AES-192", method);
    case ZIP_EM_AES_256: return WithNumber("AES-256", method);
    default: return WithNumber("unknown", method);
    }
}

// Encrypted entries need a password the updater never has, so any encryption is refused, also
// one libzip could undo.
QString Unsupported(const zip_stat_t& stat)
{
    // libzip marks in valid which stat fields it has filled, so the bit is tested before the field
    // is read. An entry without encryption information goes on to the compression checks, while
    // one without a compression method is refused.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        return QStringLiteral("encryption ") + EncryptionName(stat.encryption_method);
    if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0)
        return QStringLiteral("no compression method");
    // The 0 asks whether the method can be decompressed, not compressed. The answer depends on how
    // libzip was built.
    if (!zip_compression_method_supported(stat.comp_method, 0))
        return QStringLiteral("compression method ") + CompressionName(stat.comp_method);
    return QString();
}

} // namespace zipmethods
