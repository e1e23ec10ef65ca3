#include "platform/files.h"
#include "platform/filechanges.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace platform {

namespace {

bool ReplaceContent(const QString& path, const QByteArray& content, bool flushed, int* pErrorCode)
{
    const QString temporary = path + QStringLiteral("_tmp");
    NoteFileChange(temporary);
    QFile out(temporary);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size() &&
              out.flush();
    int error = ok ? 0 : LastErrorCode();
    out.close();
    if (ok && flushed && !FlushFile(temporary)) {
        ok = false;
        error = LastErrorCode();
    }
    if (ok)
        ok = ReplacePath(temporary, path, &error);
    if (!ok) {
        RemoveFile(temporary);
        if (pErrorCode != nullptr)
            *pErrorCode = error;
        return false;
    }
    if (flushed)
        SyncFolder(QFileInfo(path).absolutePath());
    if (pErrorCode != nullptr)
        *pErrorCode = 0;
    return true;
}

} // namespace

bool ReplaceFileContent(const QString& path, const QByteArray& content, int* pErrorCode)
{
    return ReplaceContent(path, content, true, pErrorCode);
}

bool ReplaceCacheFileContent(const QString& path, const QByteArray& content, int* pErrorCode)
{
    return ReplaceContent(path, content, false, pErrorCode);
}

// A folder's permissions tell little on Windows (access lists, a folder the system protects for
// standard users without saying so): a real file is made and removed.
bool CanWriteIn(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    NoteFileChange(folder);
    QTemporaryFile probe(folder + QStringLiteral("/write-check-XXXXXX_tmp"));
    return probe.open();
}

} // namespace platform
