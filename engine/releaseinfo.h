#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a published manifest says about its own publication, inside the signed part:
//
//   [release]
//   broker=42          the broker it was published for
//   kind=update        update (type 0), updater (type 1) or install (type 2)
//   number=17          raised by one with each publication of that broker and kind
//   expires=2027-01-01T00:00:00Z   optional: no updater takes it after that moment (UTC)
//
// The section stands before the file sections and the release notes. Manifests published
// before it existed have none; INI readers that know nothing of it see one more section.
namespace releaseinfo {

enum class Kind { Update, Updater, Install };
const char* KindName(Kind kind);

struct Release
{
    bool present = false;   // the manifest has a [release] section
    bool wellFormed = false; // broker, a known kind, a number above 0, a readable expiry if any
    QString broker;
    QString kind;
    qint64 number = 0;
    QDateTime expires; // invalid: never
};

// The release section of the signed part of a manifest (the bytes before its signature).
Release Read(const QByteArray& signedPart);

// The text of the section the publisher writes.
QByteArray Section(const QString& broker, Kind kind, qint64 number, const QDateTime& expires);

// The expiry as the section writes it: "yyyy-MM-ddThh:mm:ssZ".
QString ExpiryText(const QDateTime& expires);

} // namespace releaseinfo
