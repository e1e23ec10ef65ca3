#include "engine/packagedigests.h"

#include "support/talvosha256.h"

#include <QCryptographicHash>
#include <QFile>

#include <memory>

PackageDigests DigestPackageFile(const QString& path, bool wantMd5, bool wantSha256)
{
    PackageDigests digests;
    if (!wantMd5 && !wantSha256)
        return digests;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return digests;
    constexpr int kChunkBytes = 1 << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    QCryptographicHash md5(QCryptographicHash::Md5);
    CTalvoSha256 sha256;
    for (;;) {
        const qint64 got = file.read(chunk.get(), kChunkBytes);
        if (got < 0)
            return digests;
        if (got == 0)
            break;
        if (wantMd5)
            md5.addData(chunk.get(), static_cast<int>(got));
        if (wantSha256)
            sha256.AddData(chunk.get(), got);
    }
    digests.readable = true;
    if (wantMd5)
        digests.md5 = md5.result().toHex();
    if (wantSha256)
        digests.sha256 = sha256.Result().toHex();
    return digests;
}
