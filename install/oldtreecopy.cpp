#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <vector>

using pathutil::Local;

namespace {

const QLatin1String kNewFolderName("TLClient_NewDirConstructure");
const QLatin1String kSetAsidePrefix("TLClient_NewDirConstructure_old");
const QLatin1String kBackupFolderName("TLClient_OldDirConstructure");
constexpr int kRecordedPathMaxBytes = 1999;

enum class EntryKind { Folder, File, Link };

struct OldTreeEntry
{
    QString strPath;     // full path
    QString strRelative; // the path below the client folder, starting with "/"
    EntryKind kind = EntryKind::File;
    bool bCopied = true; // false for what an earlier conversion attempt set aside
};

EntryKind KindOf(const QFileInfo& info)
{
    if (info.isSymLink())
        return EntryKind::Link;
    return info.isDir() ? EntryKind::Folder : EntryKind::File;
}

// Pre-order walk of the old tree. A link is an entry of its own and is never entered: what it
// points to is no part of the tree (a link to a folder elsewhere would otherwise be copied twice
// and recorded for deletion, and a folder reached through a link is not walked again on its own).
// The conversion's own folders in the client folder are left out: the new client folder and the
// backup are being built from this list, and folders an earlier attempt set aside ("_old") are
// recorded for removal but not copied into the new tree.
void WalkOldFolder(const QString& folder, const QString& clientDir, bool copied, std::vector<OldTreeEntry>& out)
{
    const bool top = folder == clientDir;
    for (const QFileInfo& info : pathutil::FolderEntries(folder)) {
        if (!info.isDir() && !info.isFile())
            continue;
        const QString name = info.fileName();
        // Also left out: files an interrupted conversion was writing under a temporary name.
        if (top && (name == kNewFolderName || name == kBackupFolderName || pathutil::IsTemporaryName(name)))
            continue;
        OldTreeEntry entry;
        entry.strPath = folder + QLatin1Char('/') + name;
        entry.strRelative = entry.strPath.mid(clientDir.size());
        entry.kind = KindOf(info);
        entry.bCopied = copied && !(top && name.startsWith(kSetAsidePrefix));
        out.push_back(entry);
        if (entry.kind == EntryKind::Folder)
            WalkOldFolder(entry.strPath, clientDir, entry.bCopied, out);
    }
}

std::vector<OldTreeEntry> ListOldTree(const QString& clientDir)
{
    std::vector<OldTreeEntry> entries;
    WalkOldFolder(clientDir, clientDir, true, entries);
    return entries;
}

// Log folders and backups stay out of the new client folder (the backup folder has them). They
// are told by whole names: "bak" inside a name such as "bakery.dll" is no backup.
bool StaysOutOfNewFolder(const QString& relative)
{
    for (const QString& name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("log_files") || name == QLatin1String("logfiles") || name == QLatin1String("bak") ||
            name.endsWith(QLatin1String("_bak")) || name.endsWith(QLatin1String(".bak")))
            return true;
    }
    return false;
}

// A link is copied as a link. One that points into the old tree points to the same place in the
// copy; one that points elsewhere keeps its target.
bool CopyLink(const QString& link, const QString& destination, const QString& clientDir)
{
    const QString target = QFileInfo(link).symLinkTarget();
    const bool inside = target.startsWith(QDir::cleanPath(clientDir) + QLatin1Char('/'));
    const QString linkText = inside ? QDir(pathutil::ParentOf(link)).relativeFilePath(target) : target;
    const QFileInfo existing(destination);
    if (existing.isSymLink() || existing.isFile())
        platform::RemoveFile(destination);
    return platform::MakeLink(linkText, destination);
}

bool CopyOldEntry(CTalvoUpdateImp& engine, const OldTreeEntry& entry, const QString& destination)
{
    switch (entry.kind) {
    case EntryKind::Folder:
        return QFileInfo(destination).isDir() || platform::MakeFolder(destination);
    case EntryKind::Link:
        return CopyLink(entry.strPath, destination, engine.m_strClientDir);
    case EntryKind::File:
        break;
    }
    return engine.CopyFile(entry.strPath, destination);
}

// The recorded text of a path: at most the byte limit in the local 8-bit form, cut between whole
// characters.
QString RecordedPath(const QString& path)
{
    QString text = path.left(kRecordedPathMaxBytes);
    while (Local(text).size() > kRecordedPathMaxBytes) {
        text.chop(1);
        if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate())
            text.chop(1);
    }
    return text;
}

bool RecordOldPaths(const std::vector<OldTreeEntry>& entries, const QString& recordFile)
{
    QFile appendCheck(recordFile);
    if (!appendCheck.open(QIODevice::Append))
        return false;
    appendCheck.close();
    QVector<QPair<QString, QString>> keyValues;
    keyValues.reserve(static_cast<int>(entries.size()));
    for (const OldTreeEntry& entry : entries) {
        // A path cut to the limit would name another entry, which would then be deleted.
        if (RecordedPath(entry.strPath) == entry.strPath)
            keyValues.append(qMakePair(QString::number(keyValues.size()), entry.strPath));
    }
    return platform::WritePrivateProfileStrings(QStringLiteral("FilePath"), keyValues, recordFile);
}

} // namespace

bool CTalvoUpdateImp::ConstructNewDirConstructer(const QString& newDir)
{
    // Taken once, before anything is built: the new folders lie inside the tree being copied.
    const std::vector<OldTreeEntry> entries = ListOldTree(m_strClientDir);

    if (!QFileInfo(newDir).isDir())
        platform::MakeFolder(newDir);
    for (const OldTreeEntry& entry : entries) {
        if (!entry.bCopied || StaysOutOfNewFolder(entry.strRelative))
            continue;
        const QString destination = newDir + entry.strRelative;
        const bool copied = CopyOldEntry(*this, entry, destination);
        if (entry.kind == EntryKind::Folder) {
            if (!copied)
                Trace(1, "ConstructNewDirConstructer create Dir failed:[%s]", Local(destination).constData());
        } else if (copied) {
            Trace(1, "ConstructNewDirConstructer copy file succeed: %s to [%s]", Local(entry.strPath).constData(),
                  Local(destination).constData());
        } else {
            Trace(1, "ConstructNewDirConstructer copy file failed: %s to [%s]", Local(entry.strPath).constData(),
                  Local(destination).constData());
        }
    }

    if (!QFileInfo(m_strOldStructDir).isDir())
        platform::MakeFolder(m_strOldStructDir);
    for (const OldTreeEntry& entry : entries)
        if (entry.bCopied)
            CopyOldEntry(*this, entry, m_strOldStructDir + entry.strRelative);

    const QString recordFile = m_strClientDir + QStringLiteral("/RecordOldFilePath.ini");
    if (!RecordOldPaths(entries, recordFile)) {
        Trace(1, "<error>ConstructNewDirConstructer cannot write [%s]", Local(recordFile).constData());
        return false;
    }
    // The old client program keeps its name until the launcher takes its place (the conversion's
    // last step), so that the old layout starts until the new one does.
    return true;
}
