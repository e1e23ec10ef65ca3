#include "engine/partialdownloads.h"

#include "engine/pathutil.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace {

const char kRecordName[] = "partials.ini";

// One partial file's record: its name in the folder, the package it belongs to and the
// validator of the answer its bytes came from.
struct Record
{
    QString name;
    QString identity;
    QString validator;
};

// The records, one numbered section each ("[partial.1]" with name, identity and validator):
// a name may hold any character a section's name cannot. A file that cannot be read holds none.
std::vector<Record> LoadRecords(const QString& path)
{
    std::vector<Record> records;
    CIniReader reader;
    if (!reader.Load(path, platform::ProfileEncoding::Utf8))
        return records;
    for (const QString& section : reader.SectionNames()) {
        const Record record{reader.Value(section, QStringLiteral("name")),
                            reader.Value(section, QStringLiteral("identity")),
                            reader.Value(section, QStringLiteral("validator"))};
        if (!record.name.isEmpty())
            records.push_back(record);
    }
    return records;
}

// A value is one line: a validator comes from an answer's header and a name from the
// manifest, and a line break in either must not write records of its own.
bool FitsOnOneLine(const QString& value)
{
    return std::none_of(value.cbegin(), value.cend(), [](QChar c) { return c < QLatin1Char(' '); });
}

// The file only saves downloading again: it is replaced whole, but not flushed, which would
// wait for the hundreds of megabytes the run is writing. A record that cannot be written as it
// is is left out, and its partial file is downloaded again.
void SaveRecords(const QString& path, const std::vector<Record>& records)
{
    QString text;
    int number = 0;
    for (const Record& record : records) {
        if (!FitsOnOneLine(record.name) || !FitsOnOneLine(record.identity) || !FitsOnOneLine(record.validator))
            continue;
        // Each value in quotes, which the reader takes off: a validator is often quoted itself.
        text += QStringLiteral("[partial.%1]\nname=\"%2\"\nidentity=\"%3\"\nvalidator=\"%4\"\n")
                    .arg(++number)
                    .arg(record.name, record.identity, record.validator);
    }
    platform::ReplaceCacheFileContent(path, text.toUtf8(), nullptr);
}

std::vector<Record>::iterator FindRecord(std::vector<Record>& records, const QString& name)
{
    // One partial file on Windows for names that differ only in case.
    return std::find_if(records.begin(), records.end(),
                        [&](const Record& record) { return record.name.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

CPartialDownloads::CPartialDownloads(const QString& folder) : m_strFolder(folder) {}

QString CPartialDownloads::RecordPath() const
{
    return m_strFolder + QLatin1Char('/') + QLatin1String(kRecordName);
}

// The file name the package is fetched under, as in the run folder.
QString CPartialDownloads::KeyOf(const FileEntry& entry)
{
    // Being the text after the last slash, the key holds none itself and can serve both as a file
    // name and as a single settings group.
    return pathutil::LastComponentOf(entry.url);
}

QString CPartialDownloads::IdentityOf(const FileEntry& entry)
{
    // Hashes are trimmed and lower-cased, so a list that merely writes them differently does not
    // discard the bytes already fetched.
    return entry.url + QLatin1Char('|') + QString::number(entry.size) + QLatin1Char('|') + entry.version +
           QLatin1Char('|') + entry.md5.trimmed().toLower() + QLatin1Char('|') + entry.sha256.trimmed().toLower();
}

QString CPartialDownloads::PathOf(const FileEntry& entry) const
{
    return m_strFolder + QLatin1Char('/') + KeyOf(entry);
}

void CPartialDownloads::KeepOnly(const std::vector<FileEntry*>& entries)
{
    if (!QFileInfo(m_strFolder).isDir())
        return;
    std::set<QString> wanted;
    for (const FileEntry* entry : entries)
        wanted.insert(KeyOf(*entry) + QLatin1Char('|') + IdentityOf(*entry));
    std::vector<Record> records = LoadRecords(RecordPath());
    const auto unwanted = [&](const Record& record) {
        return wanted.count(record.name + QLatin1Char('|') + record.identity) == 0;
    };
    const auto firstUnwanted = std::remove_if(records.begin(), records.end(), unwanted);
    if (firstUnwanted != records.end()) {
        records.erase(firstUnwanted, records.end());
        SaveRecords(RecordPath(), records);
    }
    std::set<QString> kept;
    for (const Record& record : records)
        kept.insert(record.name);
    for (const QFileInfo& file : pathutil::FolderEntries(m_strFolder)) {
        if (file.fileName() != QLatin1String(kRecordName) && kept.count(file.fileName()) == 0)
            pathutil::RemoveTree(file.filePath());
    }
}

CHTTPDownloader::ResumeFrom CPartialDownloads::ResumePoint(const FileEntry& entry) const
{
    CHTTPDownloader::ResumeFrom from;
    const QFileInfo partial(PathOf(entry));
    if (!partial.isFile() || partial.size() <= 0)
        return from;
    std::vector<Record> records = LoadRecords(RecordPath());
    const auto record = FindRecord(records, KeyOf(entry));
    if (record == records.end() || record->identity != IdentityOf(entry))
        return from;
    const QByteArray validator = record->validator.toLatin1();
    if (validator.isEmpty() || (entry.size > 0 && partial.size() >= entry.size))
        return from;
    from.nOffset = partial.size();
    from.validator = validator.toStdString();
    return from;
}

void CPartialDownloads::Remember(const FileEntry& entry, const std::string& validator)
{
    QDir().mkpath(m_strFolder);
    std::vector<Record> records = LoadRecords(RecordPath());
    const Record remembered{KeyOf(entry), IdentityOf(entry), QString::fromLatin1(validator.c_str())};
    const auto record = FindRecord(records, remembered.name);
    if (record != records.end())
        *record = remembered;
    else
        records.push_back(remembered);
    SaveRecords(RecordPath(), records);
}

void CPartialDownloads::Forget(const FileEntry& entry)
{
    QFile::remove(PathOf(entry));
    if (!QFileInfo::exists(RecordPath()))
        return;
    std::vector<Record> records = LoadRecords(RecordPath());
    const auto record = FindRecord(records, KeyOf(entry));
    if (record == records.end())
        return;
    records.erase(record);
    SaveRecords(RecordPath(), records);
}

bool CPartialDownloads::MoveInto(const FileEntry& entry, const QString& target)
{
    const QString partial = PathOf(entry);
    // QFile::rename and QFile::copy both refuse to overwrite, so the old target has to go first.
    QFile::remove(target);
    const bool moved = QFile::rename(partial, target) || (QFile::copy(partial, target) && QFile::remove(partial));
    // The partial file is gone by now, so Forget has just the record left to drop. After a failed
    // move the record stays.
    if (moved)
        Forget(entry);
    return moved;
}

void CPartialDownloads::RemoveFolderIfEmpty()
{
    // The record file alone does not keep the folder alive.
    for (const QFileInfo& file : pathutil::FolderEntries(m_strFolder))
        if (file.fileName() != QLatin1String(kRecordName))
            return;
    pathutil::RemoveTree(m_strFolder);
}
