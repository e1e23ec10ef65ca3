#include "engine/packagedigests.h"

#include "support/talvosha256.h"

#include <QCryptographicHash>
#include <QFile>

#include <future>
#include <memory>
#include <system_error>

namespace {

// Feeds the whole file to add in large pieces; false when it cannot be read to its end.
template <typename Add>
bool ReadWhole(const QString& path, Add add)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr int kChunkBytes = 1 << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    for (;;) {
        const qint64 got = file.read(chunk.get(), kChunkBytes);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        add(chunk.get(), got);
    }
}

QByteArray Md5Hex(const QString& path)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    const bool read = ReadWhole(path, [&](const char* data, qint64 length) { md5.addData(data, static_cast<int>(length)); });
    return read ? md5.result().toHex() : QByteArray();
}

QByteArray Sha256Hex(const QString& path)
{
    CTalvoSha256 sha256;
    const bool read = ReadWhole(path, [&](const char* data, qint64 length) { sha256.AddData(data, length); });
    return read ? sha256.Result().toHex() : QByteArray();
}

template <typename Function, typename... Args>
auto StartOnAWorker(Function function, const Args&... args)
{
    try {
        return std::async(std::launch::async, function, args...);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, function, args...);
    }
}

} // namespace

// MD5 and SHA-256 are computed at once on two threads, each reading the file (from the cache
// the download has just filled): MD5 is the slower of the two and sets the time.
PackageDigests DigestPackageFile(const QString& path, bool wantMd5, bool wantSha256)
{
    PackageDigests digests;
    std::future<QByteArray> md5;
    if (wantMd5)
        md5 = StartOnAWorker(Md5Hex, path);
    if (wantSha256)
        digests.sha256 = Sha256Hex(path);
    if (wantMd5)
        digests.md5 = md5.get();
    return digests;
}
