#pragma once

#include <QByteArray>
#include <QString>

#include <future>

// The checksums a downloaded package is held against.
struct PackageDigests {
    QByteArray md5;    // lower-case hex, empty when not asked for or the file cannot be read
    QByteArray sha256; // the same
};

// The digests asked for of the file at path; nothing is read when none is asked for.
PackageDigests DigestPackageFile(const QString& path, bool wantMd5, bool wantSha256);
// The same, computed on a worker thread (on the caller's, when the result is asked for, if no
// thread can be started).
std::future<PackageDigests> DigestPackageFileOnAWorker(const QString& path, bool wantMd5, bool wantSha256);
