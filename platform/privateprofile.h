#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// INI files as the Windows private-profile functions read and write them.

namespace platform {

// How a profile file's text is stored when it starts with no byte-order mark. A file that starts
// with one (UTF-16LE or UTF-8) is read, and written again, in that encoding.
enum class ProfileEncoding {
    // The files this program keeps for itself and for the launcher (start.ini, the records, the
    // layout marker): what the system's GetPrivateProfileStringW reads, the ANSI code page, or
    // UTF-16LE with a byte-order mark for text that code page cannot hold. UTF-8 on Linux.
    System,
    // The files the vendor ships and Qt's UTF-8 settings read (updateNew.ini, update.ini).
    Utf8,
};

} // namespace platform

// Reads INI files as the private-profile functions do: every value is the whole text
// after the first "=" of its line, trimmed, so commas and backslashes are plain characters.
// Section and key names compare without regard to case; a key given twice keeps its first value.
class CIniReader
{
public:
    // False when the file cannot be read; the reader is then empty. Without an encoding the text
    // is taken as UTF-8 when it is valid UTF-8 and in the local code page otherwise: only for
    // files whose writer is not known.
    bool Load(const QString& path);
    bool Load(const QString& path, platform::ProfileEncoding encoding);
    void Parse(const QByteArray& content);
    void Parse(const QByteArray& content, platform::ProfileEncoding encoding);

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
    bool LoadBytes(const QString& path, QByteArray* content);
    void ParseText(QString text);
    static QString LookupKey(const QString& section, const QString& key);

    QByteArray m_raw;
    QStringList m_sectionNames;
    QStringList m_fullKeyNames;
    QHash<QString, QString> m_values;
};

namespace platform {

// Sets key in section of the INI file at path: replaces the key's line where the section has it,
// adds it at the end of the section otherwise, and appends the section when it is missing. The
// file is created when it does not exist; other lines stay as they are. The new text is written
// under path + "_tmp", flushed and renamed over the file in one step, so that a reader finds the
// old or the new file whole at every instant. False when the file cannot be read or written;
// the file is then as it was.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path, ProfileEncoding encoding = ProfileEncoding::System);

// The same for many keys of one section, in order, with one read and one replacement of the
// file: the result equals one WritePrivateProfileString per pair.
bool WritePrivateProfileStrings(const QString& section, const QVector<QPair<QString, QString>>& keyValues,
                                const QString& path, ProfileEncoding encoding = ProfileEncoding::System);

// The text of the System encoding without a byte-order mark, both ways. Encoding fails when the
// code page cannot hold every character of text.
QString DecodeSystemProfileText(const QByteArray& bytes);
bool EncodeSystemProfileText(const QString& text, QByteArray* bytes);

// The bytes a profile file holds and the text they stand for, as the reader and the writer
// decide them: a byte-order mark first, the file's encoding otherwise.
QString DecodeProfileBytes(const QByteArray& bytes, ProfileEncoding encoding);

} // namespace platform
