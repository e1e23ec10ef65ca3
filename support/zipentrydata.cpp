#include "support/zipentrydata.h"

#include "support/talvozipper.h"

namespace zipentrydata {

QString LongerThanDeclared(const ZipEntryData& declared)
{
    return QStringLiteral("data longer than the %1 bytes declared").arg(declared.nSize);
}

int Check(const ZipEntryData& declared, zip_uint64_t size, zip_uint32_t crc, QString* reason)
{
    if (size != declared.nSize) {
        *reason = QStringLiteral("data of %1 bytes, %2 declared").arg(size).arg(declared.nSize);
        return CTalvoZipper::CorruptEntry;
    }
    if (declared.bCrcKnown && crc != declared.nCrc) {
        *reason = QStringLiteral("data CRC %1, %2 declared")
                      .arg(crc, 8, 16, QLatin1Char('0'))
                      .arg(declared.nCrc, 8, 16, QLatin1Char('0'));
        return CTalvoZipper::CorruptEntry;
    }
    return CTalvoZipper::Ok;
}

} // namespace zipentrydata
