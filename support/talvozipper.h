#pragma once

#include <QString>

// Extracts zip archives. Entries are confined to the destination folder: an archive with an
// entry that is absolute, climbs out with "..", names a drive or is a symbolic link is refused
// as a whole before anything is written, and so is an archive whose entries declare more bytes
// than the destination's drive has free. Each file is written under a temporary name and renamed
// into place when complete and of exactly its declared size, so a failed entry leaves no partial
// file; nothing is synced to disk here (whoever needs the files to survive a power loss flushes
// them once, afterwards). Large archives are extracted by several threads at once. The rwx
// permission bits stored by Unix archivers are kept; set-uid, set-gid and sticky bits are dropped.
// Names stored without the UTF-8 flag are read in code page 936. A failed extraction removes
// the files and folders it has put below the destination.
class CTalvoZipper
{
public:
    enum Result {
        Ok = 0,
        CannotOpenArchive = 1,
        UnsafeEntry = 2,
        CorruptEntry = 3,   // bad data, or an entry whose data differs from its declared size
        WriteFailed = 4,    // a full disk, a file-size limit, a folder in the way
        BadDestination = 5,
        NotEnoughSpace = 6, // the declared sizes exceed the drive's free space; nothing written
        UnsupportedEntry = 7, // a compression method the extractor lacks, or encryption; nothing written
    };

    CTalvoZipper() = default;
    virtual ~CTalvoZipper() = default;

    // Extracts zipPath into targetDir, or into the current directory when targetDir is null.
    // Both are local 8-bit paths. Returns Ok (0) or another Result.
    int UnCompressZipFile(const char* zipPath, const char* targetDir);
    // Why the last call failed, naming the entry where one is to blame; empty after a success.
    const QString& FailureReason() const { return m_strFailure; }

private:
    int Extract(const char* zipPath, const char* targetDir);

    QString m_strFailure;
};
