/*
 * Reads INI files into CIniReader's tables and writes single keys back. Load and Parse rebuild the
 * tables from the whole content, and Value and Contains look up in them without regard to case.
 * WritePrivateProfileString works apart from the reader: it reads the file as lines, changes or
 * adds one, and replaces the file as a whole, so a reader loaded earlier doesn't see the new value
 * until it loads again.
 */
#include "platform/privateprofile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

bool CIniReader::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Parsing empty content clears what an earlier load left.
        Parse(QByteArray());
        return false;
    }
    Parse(file.readAll());
    return true;
}

void CIniReader::Parse(const QByteArray& content)
{
    m_raw = content;
    m_sectionNames.clear();
    m_fullKeyNames.clear();
    m_values.clear();
    QSet<QString> seenSections;
    QString section;
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (!seenSections.contains(section.toLower())) {
                seenSections.insert(section.toLower());
                m_sectionNames << section;
            }
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QString key = line.left(equals).trimmed();
        const QString lookup = LookupKey(section, key);
        // A repeated key is listed once, but insert overwrites its value: "k=1" followed by "k=2"
        // in one section reads as 2.
        if (!m_values.contains(lookup))
            m_fullKeyNames << section + QLatin1Char('/') + key;
        m_values.insert(lookup, value);
    }
}

QString CIniReader::Value(const QString& section, const QString& key) const
{
    // An absent key gives a null string; Contains tells it from a key with an empty value.
    return m_values.value(LookupKey(section, key));
}

bool CIniReader::Contains(const QString& section, const QString& key) const
{
    return m_values.contains(LookupKey(section, key));
}

QString CIniReader::LookupKey(const QString& section, const QString& key)
{
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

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

bool IsKeyLine(const QString& trimmed, const QString& key)
{
    const int equals = trimmed.indexOf(QLatin1Char('='));
    return equals > 0 && trimmed.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

} // namespace

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path)
{
    QByteArray existing;
    QFile in(path);
    // A missing file counts as empty and is created below. One that exists but can't be opened
    // ends the call, so its other keys aren't lost.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        existing = in.readAll();
        in.close();
    }
    // One CRLF anywhere, or an empty file, selects CRLF for every line written; mixed line ends
    // become uniform.
    const QString eol = existing.contains("\r\n") || existing.isEmpty() ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = QString::fromLocal8Bit(existing).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The final line end, like empty content, leaves an empty last element; kept, it would add a
    // blank line with each write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString keyLine = key + QLatin1Char('=') + value;
    int sectionStart = -1;
    int insertAt = -1;
    bool replaced = false;
    for (int i = 0; i < lines.size() && !replaced; ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (IsSectionLine(trimmed)) {
            // The next header of whatever name ends the search, so only the first section with a
            // matching name is changed.
            if (sectionStart >= 0)
                break;
            if (SectionNameOf(trimmed).compare(section, Qt::CaseInsensitive) == 0)
                insertAt = sectionStart = i;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (IsKeyLine(trimmed, key)) {
            lines[i] = keyLine;
            replaced = true;
        } else if (!trimmed.isEmpty()) {
            // Remembers the section's last non-blank line, comments included, so a new key lands
            // before the blank lines that divide it from the next section. With "[A]", "x=1", "",
            // "[B]" at 0 to 3, insertAt is 1 and a new key of A goes in at 2.
            insertAt = i;
        }
    }
    if (!replaced) {
        if (sectionStart >= 0) {
            // For a section without lines insertAt is still its header, so the key follows
            // directly.
            lines.insert(insertAt + 1, keyLine);
        } else {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << keyLine;
        }
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((lines.join(eol) + eol).toLocal8Bit());
    // QSaveFile writes to a temporary file and renames it on commit. An earlier write error makes
    // commit fail and leaves the old file, so the result of write needs no check of its own.
    return out.commit();
}

} // namespace platform
