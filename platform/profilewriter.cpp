#include "platform/privateprofile.h"

#include "platform/files.h"
#include "platform/profiletext.h"

#include <QFile>
#include <QHash>

// One writer on every platform: the system's own private-profile functions rewrite a file in
// place, once per key, so that a process ended meanwhile leaves it empty or half-written.
namespace platform {

namespace {

bool IsSectionLine(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString SectionNameOf(const QString& trimmed)
{
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

// The key of a "key=value" line, empty for any other line.
QString KeyOf(const QString& trimmed)
{
    const int equals = trimmed.indexOf(QLatin1Char('='));
    return equals > 0 ? trimmed.left(equals).trimmed() : QString();
}

QStringList LinesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines with the keys set in the first section of that name.
void SetKeys(QStringList& lines, const QString& section, const QVector<QPair<QString, QString>>& keyValues)
{
    // Where the section's keys are and where a new key goes (after its last non-empty line).
    int sectionStart = -1;
    int insertAt = -1;
    QHash<QString, int> keyLineOf;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (IsSectionLine(trimmed)) {
            if (sectionStart >= 0)
                break;
            if (SectionNameOf(trimmed).compare(section, Qt::CaseInsensitive) == 0)
                insertAt = sectionStart = i;
            continue;
        }
        if (sectionStart < 0 || trimmed.isEmpty())
            continue;
        insertAt = i;
        const QString lineKey = KeyOf(trimmed).toLower();
        if (!lineKey.isEmpty() && !keyLineOf.contains(lineKey))
            keyLineOf.insert(lineKey, i);
    }

    // Keys the section lacks are added behind it in the order given; a key given twice keeps
    // its last value.
    QStringList added;
    QHash<QString, int> addedLineOf;
    for (const auto& keyValue : keyValues) {
        const QString keyLine = keyValue.first + QLatin1Char('=') + keyValue.second;
        const QString lookup = keyValue.first.toLower();
        if (keyLineOf.contains(lookup)) {
            lines[keyLineOf.value(lookup)] = keyLine;
        } else if (addedLineOf.contains(lookup)) {
            added[addedLineOf.value(lookup)] = keyLine;
        } else {
            addedLineOf.insert(lookup, added.size());
            added << keyLine;
        }
    }
    if (sectionStart >= 0)
        lines = lines.mid(0, insertAt + 1) + added + lines.mid(insertAt + 1);
    else if (!added.isEmpty())
        lines << QLatin1Char('[') + section + QLatin1Char(']') << added;
}

} // namespace

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path, ProfileEncoding encoding)
{
    return WritePrivateProfileStrings(section, {qMakePair(key, value)}, path, encoding);
}

bool WritePrivateProfileStrings(const QString& section, const QVector<QPair<QString, QString>>& keyValues,
                                const QString& path, ProfileEncoding encoding)
{
    QByteArray existing;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        existing = in.readAll();
        in.close();
    }
    // The file keeps the encoding it has; the text is decoded from it and encoded in it again.
    const profiletext::Storage storage = profiletext::StorageOf(existing, encoding);
    const QString text = profiletext::Decode(existing, storage);
    const QString eol = text.contains(QLatin1String("\r\n")) || text.isEmpty() ? QStringLiteral("\r\n")
                                                                               : QStringLiteral("\n");
    QStringList lines = LinesOf(text);
    SetKeys(lines, section, keyValues);
    return ReplaceFileContent(path, profiletext::Encode(lines.join(eol) + eol, storage), nullptr);
}

} // namespace platform
