#pragma once

#include <QByteArray>
#include <QString>

// The checksums a downloaded package is held against.
struct PackageDigests {
    QByteArray md5;    // lower-case hex, empty when not asked for or the file cannot be read
    QByteArray sha256; // the same
};

// The digests asked for of the file at path; nothing is read when none is asked for. A package
// being downloaded is hashed as it arrives instead (engine/packagehasher.h).
PackageDigests DigestPackageFile(const QString& path, bool wantMd5, bool wantSha256);
