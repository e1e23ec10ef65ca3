/*
 * Keeps partly fetched packages on disk with a record of where each came from, so that a later
 * download can continue them. Remember writes the record, ResumePoint compares it with the package
 * wanted now and gives an offset, and MoveInto or Forget ends it. KeepOnly clears what the current
 * list no longer matches. Nothing is cached between calls: each opens the record file anew, and
 * its changes are written when the QSettings object is destroyed.
 */
#include "engine/partialdownloads.h"

#include "engine/pathutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

#include <memory>
#include <set>

namespace {

const char kRecordName[] = "partials.ini";

std::unique_ptr<QSettings> OpenRecords(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // The codec is set before any value is read or written, so that names outside ASCII come back
    // unchanged.
    settings->setIniCodec(QTextCodec::codecForName("UTF-8"));
    return settings;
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
    // Key and identity are matched as a pair, so a record under the right file name but for
    // another release does not count. The entries must not be null.
    for (const FileEntry* entry : entries)
        wanted.insert(KeyOf(*entry) + QLatin1Char('|') + IdentityOf(*entry));
    std::set<QString> kept;
    {
        // The inner scope closes the record file, and so writes the removals, before the files are
        // swept.
        const std::unique_ptr<QSettings> records = OpenRecords(RecordPath());
        for (const QString& key : records->childGroups()) {
            const QString identity = records->value(key + QStringLiteral("/identity")).toString();
            if (wanted.count(key + QLatin1Char('|') + identity) != 0)
                kept.insert(key);
            else
                records->remove(key);
        }
    }
    for (const QFileInfo& file : pathutil::FolderEntries(m_strFolder)) {
        // A file without a matching record goes too, as nothing tells which package its bytes
        // belong to.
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
    const std::unique_ptr<QSettings> records = OpenRecords(RecordPath());
    const QString key = KeyOf(entry);
    if (records->value(key + QStringLiteral("/identity")).toString() != IdentityOf(entry))
        return from;
    const QByteArray validator = records->value(key + QStringLiteral("/validator")).toString().toLatin1();
    // For an entry of 1000 bytes, a partial file of 400 continues at 400, while one of 1000 or
    // more gives no resume point. An entry size of 0 sets no upper limit.
    if (validator.isEmpty() || (entry.size > 0 && partial.size() >= entry.size))
        return from;
    from.nOffset = partial.size();
    from.validator = validator.toStdString();
    return from;
}

void CPartialDownloads::Remember(const FileEntry& entry, const std::string& validator)
{
    // The folder may be absent, for instance after RemoveFolderIfEmpty.
    QDir().mkpath(m_strFolder);
    const std::unique_ptr<QSettings> records = OpenRecords(RecordPath());
    const QString key = KeyOf(entry);
    records->setValue(key + QStringLiteral("/identity"), IdentityOf(entry));
    records->setValue(key + QStringLiteral("/validator"), QString::fromLatin1(validator.c_str()));
}

void CPartialDownloads::Forget(const FileEntry& entry)
{
    QFile::remove(PathOf(entry));
    if (!QFileInfo::exists(RecordPath()))
        return;
    const std::unique_ptr<QSettings> records = OpenRecords(RecordPath());
    // Removing the group takes the identity and the validator with it.
    records->remove(KeyOf(entry));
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
