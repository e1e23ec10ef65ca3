/*
 * Turns a package list and release notes into the text of a manifest, and cleans raw notes
 * beforehand so that they fit into it. Compose neither checks nor escapes what it is given: notes
 * must have passed CleanNotes, and a line break in a name would start a new setting line.
 */
#include "manifesttext.h"

#include <QStringList>

namespace manifesttext {

QByteArray Compose(const QString& version, const std::vector<Package>& packages, const QString& notes,
                   const QByteArray& releaseSection)
{
    QByteArray text = "[files]\r\nversion=" + version.toUtf8() + "\r\ncount=" +
                      QByteArray::number(static_cast<int>(packages.size())) + "\r\n" + releaseSection;
    // Sections count from 1 and agree with count: two packages give count=2, [file.1] and
    // [file.2].
    int number = 0;
    for (const Package& package : packages) {
        text += "[file." + QByteArray::number(++number) + "]\r\n";
        text += "name=" + package.name.toUtf8() + "\r\n";
        text += "url=" + package.url.toUtf8() + "\r\n";
        text += "MD5=" + package.md5 + "\r\n";
        text += "sha256=" + package.sha256 + "\r\n";
        text += "size=" + QByteArray::number(package.size) + "\r\n";
        text += "installpath=" + package.installpath.toUtf8() + "\r\n";
        text += "installmethod=1\r\n";
        text += "version=" + package.version.toUtf8() + "\r\n";
    }
    // The updater shows the text from the character after the tag's one line-end character:
    // a lone "\n" there, so the first line shown is the first line of the notes.
    if (!notes.isEmpty())
        text += "[updateinfo]\n" + notes.toUtf8() + "\n";
    return text;
}

bool CleanNotes(const QByteArray& raw, QString* notes, QString* reason)
{
    QString text = QString::fromUtf8(raw);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pairs go first: replacing a lone CR before them would turn "a\r\nb" into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t')))
            line.chop(1);
        // Indentation does not hide a section: "  [files]" is refused, while "[new] icons" passes
        // because it does not end in a bracket.
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            *reason = QStringLiteral("the notes line \"%1\" would read as a manifest section; reword it").arg(trimmed);
            return false;
        }
    }
    // Notes of blank lines alone leave an empty list and so an empty text, for which Compose
    // writes no [updateinfo].
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    *notes = lines.join(QLatin1Char('\n'));
    return true;
}

} // namespace manifesttext
