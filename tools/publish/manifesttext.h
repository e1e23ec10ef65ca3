#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The text of a manifest as the updater reads it: CR LF lines, one [file.N] section per package,
// the release notes last. Signing appends the signature section.
namespace manifesttext {

struct Package
{
    QString name;        // the comparison key, e.g. "TLClient.exe.zip"
    QString url;         // "/release/2.0/tlclient.exe.zip"
    QByteArray md5;      // hex
    QByteArray sha256;   // hex
    qint64 size = 0;
    QString installpath; // "." for the top of the version folder
    QString version;     // the release that first published these bytes
};

// releaseSection (releaseinfo::Section) follows the [files] section.
QByteArray Compose(const QString& version, const std::vector<Package>& packages, const QString& notes,
                   const QByteArray& releaseSection);

// The notes as the description box shows them: line ends made "\n", no byte-order mark, no
// blank lines before or after the text. False with a reason when a line would read as a
// section of the manifest (the updater's reader would take the lines after it as settings).
bool CleanNotes(const QByteArray& raw, QString* notes, QString* reason);

} // namespace manifesttext
