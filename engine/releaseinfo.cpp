/*
 * Translates between the [release] section of a manifest and a Release. Read copies the values it
 * finds and sums up its checks in wellFormed, so callers test that flag before relying on the
 * number or the expiry. Section writes the same keys, and both sides take the spelling of a kind
 * from KindName.
 */
#include "engine/releaseinfo.h"

#include "platform/privateprofile.h"

#include <QRegularExpression>

namespace releaseinfo {

namespace {

const QString kSection = QStringLiteral("release");

bool IsKnownKind(const QString& kind)
{
    for (const Kind known : {Kind::Update, Kind::Updater, Kind::Install})
        if (kind == QLatin1String(KindName(known)))
            return true;
    return false;
}

QDateTime ParseExpiry(const QString& text)
{
    // Qt::ISODate alone would also take a bare date, or a time without Z, which it reads as local
    // time.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return QDateTime();
    // 2027-02-30T00:00:00Z fits the pattern but is no date, so it still ends as invalid here.
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    return moment.isValid() ? moment.toUTC() : QDateTime();
}

} // namespace

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Update: return "update";
    case Kind::Updater: return "updater";
    case Kind::Install: return "install";
    }
    return "";
}

Release Read(const QByteArray& signedPart)
{
    CIniReader reader;
    reader.Parse(signedPart);
    Release release;
    release.present = reader.SectionNames().contains(kSection, Qt::CaseInsensitive);
    if (!release.present)
        return release;
    release.broker = reader.Value(kSection, QStringLiteral("broker"));
    release.kind = reader.Value(kSection, QStringLiteral("kind"));
    // Fifteen digits always fit a qint64. A sign, a blank or a sixteenth digit leaves number at 0,
    // which fails the check below.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    const QString numberText = reader.Value(kSection, QStringLiteral("number"));
    if (digits.match(numberText).hasMatch())
        release.number = numberText.toLongLong();
    const QString expiresText = reader.Value(kSection, QStringLiteral("expires"));
    release.expires = ParseExpiry(expiresText);
    // An empty expiry text means no expiry, while an unreadable one spoils the section instead of
    // passing as "never".
    release.wellFormed = !release.broker.isEmpty() && IsKnownKind(release.kind) && release.number > 0 &&
                         (expiresText.isEmpty() || release.expires.isValid());
    return release;
}

QString ExpiryText(const QDateTime& expires)
{
    return expires.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QLatin1Char('Z');
}

QByteArray Section(const QString& broker, Kind kind, qint64 number, const QDateTime& expires)
{
    QByteArray text = "[release]\r\nbroker=" + broker.toUtf8() + "\r\nkind=" + KindName(kind) +
                      "\r\nnumber=" + QByteArray::number(number) + "\r\n";
    if (expires.isValid())
        text += "expires=" + ExpiryText(expires).toLatin1() + "\r\n";
    return text;
}

} // namespace releaseinfo
