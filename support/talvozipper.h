#pragma once

// Extracts zip archives. Entries are confined to the destination folder: an archive with an
// entry that is absolute, climbs out with "..", names a drive or is a symbolic link is refused
// as a whole before anything is written. Each file is written to a temporary name and renamed
// into place when complete, so a failed entry leaves no partial file. The rwx permission bits
// stored by Unix archivers are kept; set-uid, set-gid and sticky bits are dropped.
class CTalvoZipper
{
public:
    enum Result {
        Ok = 0,
        CannotOpenArchive = 1,
        UnsafeEntry = 2,
        CorruptEntry = 3,
        WriteFailed = 4,
        BadDestination = 5,
    };

    CTalvoZipper() = default;
    virtual ~CTalvoZipper() = default;

    // Extracts zipPath into targetDir, or into the current directory when targetDir is null.
    // Both are local 8-bit paths. Returns Ok (0) or another Result.
    int UnCompressZipFile(const char* zipPath, const char* targetDir);
};
