#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "support/talvozipper.h"

#include <QDir>

using pathutil::Local;

// Unpacks every downloaded package of the update list into the run folder's staging folder,
// with the staging folder as the current directory while the zipper works.
int CTalvoUpdateImp::UnZipFile()
{
    const QString staging = m_strRunDir + QStringLiteral("/unzipTmp");
    platform::MakeFolders(staging);
    const pathutil::CCurrentDirGuard restoreCurrentDir;
    int errorCode = 0;
    if (!platform::SetCurrentFolder(staging, &errorCode)) {
        Trace(1, "<error>Set the unzip working folder fail. Error code: [%d]. path[%s]", errorCode,
              Local(staging).constData());
        return -1;
    }
    Trace(4, "UnZipFile start [%d]", static_cast<int>(m_updateFiles.size()));
    for (const FileEntry* entry : m_updateFiles) {
        const QString localName = pathutil::LastComponentOf(entry->url);
        const QString archive = QDir::toNativeSeparators(m_strRunDir + QLatin1Char('/') + localName);
        Trace(4, "UnZipFile Start to extract file [%s] to [%s] size[%lld]", Local(archive).constData(),
              Local(staging).constData(), static_cast<long long>(entry->size));
        if (m_pZipper == nullptr || m_pZipper->UnCompressZipFile(Local(archive).constData(), nullptr) != 0) {
            Trace(1, "<error>Extract file fail. unzip file path[%s]", Local(archive).constData());
            return -1;
        }
    }
    Trace(4, "UnZipFile end");
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(60);
    return 0;
}
