#pragma once

#include <QByteArray>
#include <QString>

// The checksums a downloaded package is held against, read from its file in one pass.
struct PackageDigests {
    bool readable = false; // the whole file was read
    QByteArray md5;        // lower-case hex, empty when not asked for or not readable
    QByteArray sha256;     // the same
};

// The digests asked for of the file at path; nothing is read when none is asked for.
PackageDigests DigestPackageFile(const QString& path, bool wantMd5, bool wantSha256);
