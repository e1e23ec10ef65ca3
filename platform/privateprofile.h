#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// INI files as the Windows private-profile functions read and write them.

// Reads INI files as the private-profile functions do: every value is the whole text
// after the first "=" of its line, trimmed, so commas and backslashes are plain characters.
// Section and key names compare without regard to case; a key given twice keeps its last value.
class CIniReader
{
public:
    // False when the file cannot be read; the reader is then empty.
    bool Load(const QString& path);
    void Parse(const QByteArray& content);

    QString Value(const QString& section, const QString& key) const;
    bool Contains(const QString& section, const QString& key) const;
    QStringList AllValues() const { return m_values.values(); }
    // "section/key" of every key as first written, in file order.
    QStringList FullKeyNames() const { return m_fullKeyNames; }
    // Number of distinct keys over all sections.
    int KeyCount() const { return m_values.size(); }
    // Section names as written, in file order, each once.
    QStringList SectionNames() const { return m_sectionNames; }
    // The file's bytes as read.
    QByteArray RawContent() const { return m_raw; }

private:
    static QString LookupKey(const QString& section, const QString& key);

    QByteArray m_raw;
    QStringList m_sectionNames;
    QStringList m_fullKeyNames;
    QHash<QString, QString> m_values;
};

namespace platform {

// Sets key in section of the INI file at path: replaces the key's line where the section has it,
// adds it at the end of the section otherwise, and appends the section when it is missing. The
// file is created when it does not exist; other lines stay as they are. False when the file
// cannot be written.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path);

// The same for many keys of one section, in order, with one read and one write of the file: the
// result equals one WritePrivateProfileString per pair.
bool WritePrivateProfileStrings(const QString& section, const QVector<QPair<QString, QString>>& keyValues,
                                const QString& path);

} // namespace platform
