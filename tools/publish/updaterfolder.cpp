/*
 * Makes a copy of a client folder in which the updater's folder is one more top-level entry. The
 * staging folder comes from the caller and must exist and be empty: files are copied straight into
 * it, and QFile::copy neither makes folders nor overwrites. After a failure, what was copied so
 * far stays there.
 */
#include "updaterfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace publisher {

namespace {

const char kUpdaterFolderName[] = "RUZuroRuzazaDir";

// Files keep their permission bits (QFile::copy copies them), so programs stay programs.
bool CopyEntry(const QFileInfo& from, const QString& to)
{
    // isDir and QFile::copy follow links, so a linked file or folder arrives as a real copy.
    if (!from.isDir())
        return QFile::copy(from.filePath(), to);
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries =
        QDir(from.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!CopyEntry(entry, to + QLatin1Char('/') + entry.fileName()))
            return false;
    }
    return true;
}

} // namespace

bool StageWithUpdaterFolder(const QString& source, const QString& updaterFolder, const QString& staging,
                            QString* pReason)
{
    if (!QFileInfo(updaterFolder + QStringLiteral("/RUZuroRuzaza.exe")).isFile()) {
        *pReason = QStringLiteral("--updater-folder %1 holds no RUZuroRuzaza.exe").arg(updaterFolder);
        return false;
    }
    if (!QFileInfo(source).isDir()) {
        *pReason = QStringLiteral("no client folder at %1").arg(source);
        return false;
    }
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // "ruzuroruzazadir" counts as well, as the two names would be one folder on a file system
        // that ignores case.
        if (entry.fileName().compare(QLatin1String(kUpdaterFolderName), Qt::CaseInsensitive) == 0) {
            *pReason = QStringLiteral("%1 has an updater folder of its own; --updater-folder would replace it").arg(source);
            return false;
        }
        if (!CopyEntry(entry, staging + QLatin1Char('/') + entry.fileName())) {
            *pReason = QStringLiteral("cannot copy %1 for the release").arg(entry.filePath());
            return false;
        }
    }
    // Comes last, when the loop has shown that the name is free; the folder's own name is replaced
    // by the fixed one.
    if (!CopyEntry(QFileInfo(updaterFolder), staging + QLatin1Char('/') + QLatin1String(kUpdaterFolderName))) {
        *pReason = QStringLiteral("cannot copy %1 for the release").arg(updaterFolder);
        return false;
    }
    return true;
}

} // namespace publisher
