#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/pathutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using pathutil::Local;

namespace {

QByteArray Md5OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    return hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

} // namespace

int CTalvoUpdateImp::DownloadFiles()
{
    emit SIGNAL_STARTDOWNLOAD();
    for (const FileEntry* entry : m_updateFiles) {
        const QString localPath =
            QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + pathutil::LastComponentOf(entry->url));
        std::string requestUrl = Local(entry->url).toStdString();
        if (requestUrl.find("http") == std::string::npos)
            requestUrl = m_strServerAddr + requestUrl;
        Trace(4, "<debug>Start to download file [%s] to [%s]", entry->url.toUtf8().constData(),
              Local(localPath).constData());
        if (m_pDownloader == nullptr || m_pDownloader->Download(requestUrl, Local(localPath).toStdString()) != 0)
            return -1;
        if (!VerifyDownloadedPackage(*entry, localPath))
            return -1;
    }
    emit SIGNAL_ENDDOWNLOAD();
    return 0;
}

// Downloaded packages are unpacked and run: when the manifest gives a checksum the file must
// match it, and a file that does not is removed.
bool CTalvoUpdateImp::VerifyDownloadedPackage(const FileEntry& entry, const QString& localPath)
{
    if (entry.md5.trimmed().isEmpty()) {
        Trace(1, "<Info>DownloadFiles no MD5 given for [%s], accepted without a check", Local(entry.name).constData());
        return true;
    }
    const QByteArray actual = Md5OfFile(localPath);
    if (actual.compare(entry.md5.trimmed().toLatin1(), Qt::CaseInsensitive) == 0)
        return true;
    Trace(1, "<error>DownloadFiles MD5 mismatch for [%s]: expected[%s] got[%s], file removed",
          Local(localPath).constData(), Local(entry.md5).constData(), actual.constData());
    QFile::remove(localPath);
    return false;
}
