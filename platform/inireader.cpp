/*
 * Parses a whole INI file into section names, "section/key" names and a lookup table of values,
 * which Value and Contains then query without touching the file again. Both Load overloads read
 * the bytes through LoadBytes and pass them to the matching Parse, which keeps them in m_raw,
 * decodes them by guess or in the given encoding, and hands the text to ParseText. Lookups ignore
 * case in section and key, while the name lists keep the spelling and order of the file.
 */
#include "platform/privateprofile.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

// The reader is the same on every platform: the files are read whole and parsed here.

namespace {

// A file of an unknown writer: UTF-8 when its bytes are valid UTF-8, the system's code page
// otherwise. Files whose encoding is known are read in it instead.
QString GuessProfileText(const QByteArray& content)
{
    // FF can't occur in valid UTF-8, so without this test a file with the UTF-16 little-endian
    // byte order mark would fall through to the system code page.
    if (content.startsWith("\xFF\xFE"))
        return platform::DecodeProfileBytes(content, platform::ProfileEncoding::Utf8);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
    // One invalid sequence sends the whole file to the system's code page: a lone E9 byte before a
    // line end does so, while plain ASCII passes as UTF-8.
    return state.invalidChars == 0 ? text : platform::DecodeSystemProfileText(content);
}

} // namespace

bool CIniReader::LoadBytes(const QString& path, QByteArray* content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

bool CIniReader::Load(const QString& path)
{
    QByteArray content;
    const bool read = LoadBytes(path, &content);
    // Parsed even when the read failed: content is then still empty, so nothing of an earlier file
    // stays behind. The return value tells an unreadable file from an empty one.
    Parse(content);
    return read;
}

bool CIniReader::Load(const QString& path, platform::ProfileEncoding encoding)
{
    QByteArray content;
    const bool read = LoadBytes(path, &content);
    Parse(content, encoding);
    return read;
}

void CIniReader::Parse(const QByteArray& content)
{
    m_raw = content;
    ParseText(GuessProfileText(content));
}

void CIniReader::Parse(const QByteArray& content, platform::ProfileEncoding encoding)
{
    m_raw = content;
    ParseText(platform::DecodeProfileBytes(content, encoding));
}

void CIniReader::ParseText(QString text)
{
    m_sectionNames.clear();
    m_fullKeyNames.clear();
    m_values.clear();
    QSet<QString> seenSections;
    QString section;
    // A byte order mark left in place would hide the '[' of a header on the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            // A section that comes up again, in whatever case, is listed once under its first
            // spelling; its further keys still join it.
            if (!seenSections.contains(section.toLower())) {
                seenSections.insert(section.toLower());
                m_sectionNames << section;
            }
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Drops lines without '=' and lines with nothing before it. The first '=' divides, so
        // "a=b=c" gives key "a" and value "b=c".
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Strips one pair of quotes after the trimming, so blanks inside them survive. The size
        // test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QString key = line.left(equals).trimmed();
        const QString lookup = LookupKey(section, key);
        // The private-profile functions find a key's first line; later ones are never read.
        if (m_values.contains(lookup))
            continue;
        m_fullKeyNames << section + QLatin1Char('/') + key;
        m_values.insert(lookup, value);
    }
}

QString CIniReader::Value(const QString& section, const QString& key) const
{
    return m_values.value(LookupKey(section, key));
}

bool CIniReader::Contains(const QString& section, const QString& key) const
{
    return m_values.contains(LookupKey(section, key));
}

QString CIniReader::LookupKey(const QString& section, const QString& key)
{
    // Parsed names can't hold a line feed, so it parts them unambiguously; with '/', "a" + "b/c"
    // and "a/b" + "c" would collide.
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}
