#include "platform/privateprofile.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

// The reader is the same on every platform: the files are read whole and parsed here.

namespace {

// Files written by this program are UTF-8 here and in the local code page on Windows: text that
// is no valid UTF-8 is read in the local code page.
QString DecodeProfileText(const QByteArray& content)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
    return state.invalidChars == 0 ? text : QString::fromLocal8Bit(content);
}

} // namespace

bool CIniReader::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    QString text = DecodeProfileText(content);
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
        if (!m_values.contains(lookup))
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
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}
