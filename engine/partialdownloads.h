#pragma once

#include "download/httpdownloader.h"
#include "engine/fileentry.h"

#include <QString>

#include <vector>

// Packages fetched in part, kept in a folder of their own beside the run folders (which the
// clean-up of the next run deletes), so that the next try, the retry click and the next run
// continue them. A record file beside them says which package each belongs to (its url, size,
// version and hashes: a new release names other ones) and the validator of the server's answer
// that the bytes came from.
class CPartialDownloads
{
public:
    static constexpr const char* kFolderName = "DownloadPartial";

    explicit CPartialDownloads(const QString& folder);

    // The partial files of packages that are not in the list as they are now go, with their
    // records: the release has changed.
    void KeepOnly(const std::vector<FileEntry*>& entries);

    QString PathOf(const FileEntry& entry) const;
    // Where the download of the entry can continue: the bytes its partial file holds, when it
    // belongs to this package and a validator vouches for it; otherwise nothing.
    CHTTPDownloader::ResumeFrom ResumePoint(const FileEntry& entry) const;
    // The package's partial file comes from an answer with this validator (empty: none).
    void Remember(const FileEntry& entry, const std::string& validator);
    // The partial file and its record go.
    void Forget(const FileEntry& entry);
    // The complete file moves to target (replacing what is there) and its record goes.
    bool MoveInto(const FileEntry& entry, const QString& target);
    // The folder goes once it holds no partial file.
    void RemoveFolderIfEmpty();

private:
    QString RecordPath() const;
    static QString KeyOf(const FileEntry& entry);
    static QString IdentityOf(const FileEntry& entry);

    QString m_strFolder;
};
