/*
 * Copies, unpacks and lists folder trees, and carries a few named items from beside the running
 * version into the new one. CopyDirectory recurses and hands its files to CopyFileDirectly, which
 * unpacks archives where they land, so a copied tree can hold an archive's content in place of the
 * archive. The recursive listings share one walk that survives links forming a loop. The copy
 * functions return 0 whatever happens, so a caller cannot read success from the result. When both
 * versions lie in the same parent folder, copySpecialDir has to run before deleteSpecialDir, which
 * removes the folders it reads from.
 */
#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"

#include "platform/filechanges.h"
#include "platform/files.h"
#include "support/talvozipper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <set>

using pathutil::FolderEntries;

namespace {

void WalkFolder(const QString& folder, std::set<QString>& visited, const std::function<void(const QFileInfo&)>& visit)
{
    for (const QFileInfo& entry : FolderEntries(folder)) {
        // Drops what is neither file nor folder, such as a link whose target is gone.
        if (!entry.isDir() && !entry.isFile())
            continue;
        // Comes before the visited test: a second link to a known folder is still reported, only
        // its content is left out.
        visit(entry);
        // A linked folder is walked like any other, but a folder reached twice (a link back up
        // the tree) only once.
        if (entry.isDir() && visited.insert(entry.canonicalFilePath()).second)
            WalkFolder(entry.absoluteFilePath(), visited, visit);
    }
}

// Every file and folder below folder, each folder just before its content.
void WalkTree(const QString& folder, const std::function<void(const QFileInfo&)>& visit)
{
    // The start folder counts as visited from the outset, so a link back to it does not list the
    // whole tree again.
    std::set<QString> visited{QFileInfo(folder).canonicalFilePath()};
    WalkFolder(folder, visited, visit);
}

} // namespace

using pathutil::Local;
using pathutil::ParentOf;

int CTalvoUpdateImp::CopyFileDirectly(const QString& src, const QString& dst)
{
    Trace(4, "<debug>Start to move file from [%s] to [%s]", Local(QDir::toNativeSeparators(src)).constData(),
          Local(QDir::toNativeSeparators(dst)).constData());
    // No flush per file: the folders filled this way are flushed once before they are used.
    if (QFileInfo::exists(dst) && !platform::RemoveFile(dst))
        Trace(1, "CopyFileDirectly removes file fail. path[%s]", Local(dst).constData());
    else
        platform::CopyFileContent(src, dst, nullptr);
    // Looks at the whole path and is case-sensitive: "/v2/data.zip" qualifies, and so does
    // "/v2/a.zip.d/readme.txt", while "/v2/DATA.ZIP" is copied and left packed.
    if (dst.contains(QLatin1String(".zip")))
        UnzipInPlace(dst);
    return 0;
}

// Unpacks an archive into its own folder and removes it. Something that only carries ".zip" in
// its path but is no archive stays where it is: removing it would lose the file.
void CTalvoUpdateImp::UnzipInPlace(const QString& archive)
{
    Trace(4, "<debug>Start UnZIP file from [%s]", Local(archive).constData());
    // Starts as a failure, so that without an extractor, or when the folder cannot be entered, the
    // archive is kept.
    int result = CTalvoZipper::CannotOpenArchive;
    {
        // The archive's folder is current only inside this block; the guard ends with it, before
        // the archive is removed or the function returns.
        pathutil::CCurrentDirGuard restoreCurrentDir;
        if (platform::SetCurrentFolder(ParentOf(archive), nullptr) && m_pZipper != nullptr)
            result = m_pZipper->UnCompressZipFile(Local(archive).constData(), nullptr);
    }
    if (result != CTalvoZipper::Ok) {
        Trace(1, "<error>CopyFileDirectly unzip fail, file kept. path[%s] result[%d] reason[%s]",
              Local(archive).constData(), result,
              m_pZipper != nullptr ? Local(m_pZipper->FailureReason()).constData() : "no extractor");
        return;
    }
    if (!platform::RemoveFile(archive))
        Trace(1, "CopyFileDirectly unzip delete file fail. path[%s] Error code: [%d]", Local(archive).constData(),
              platform::LastErrorCode());
}

// Replaces dst instead of merging into it: what was there before is removed first. dst must be
// neither src itself, which would be deleted before it is read, nor a folder inside src, which is
// listed only after dst has been created.
int CTalvoUpdateImp::CopyDirectory(const QString& src, const QString& dst)
{
    if (QFileInfo(dst).isDir()) {
        Trace(3, "start to removeRecursively.path[%s]", Local(dst).constData());
        pathutil::RemoveTree(dst);
    }
    const bool created = platform::MakeFolder(dst);
    Trace(4, "CopyDirectory create Dst Directoy [%s]", Local(dst).constData());
    if (!created)
        Trace(1, "<error> create fail");
    for (const QFileInfo& entry : FolderEntries(src)) {
        const QString target = dst + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            CopyDirectory(entry.filePath(), target);
        else if (entry.isFile())
            CopyFileDirectly(entry.absoluteFilePath(), target);
    }
    return 0;
}

// One level only; appends to out without clearing it, as the other listings do.
void CTalvoUpdateImp::ListFolder(const QString& folder, std::vector<std::string>& out)
{
    for (const QFileInfo& entry : FolderEntries(folder))
        if (entry.isDir() || entry.isFile())
            out.push_back(Local(entry.absoluteFilePath()).toStdString());
}

void CTalvoUpdateImp::ListFolderRecursive(const QString& folder, std::vector<std::string>& out)
{
    WalkTree(folder, [&out](const QFileInfo& entry) { out.push_back(Local(entry.absoluteFilePath()).toStdString()); });
}

void CTalvoUpdateImp::ListRelativePaths(const QString& folder, std::vector<QString>& out)
{
    // Cuts by the length of m_strClientDir, not of folder, so folder has to be that directory or
    // lie below it. With "/app/v1" (7 characters), "/app/v1/cfg/a.ini" becomes "/cfg/a.ini",
    // leading slash included.
    const int cut = m_strClientDir.size();
    WalkTree(folder, [&out, cut](const QFileInfo& entry) { out.push_back(entry.absoluteFilePath().mid(cut)); });
}

int CTalvoUpdateImp::copySpecialDir()
{
    const QString root = ParentOf(m_strClientDir);
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("无权限"), QStringLiteral("TLClient.exe.manifest")},
        {QStringLiteral("替换_模拟盘"), QStringLiteral("TLClient_Demo.exe")},
    };
    for (const auto& item : items) {
        const QString folder = m_strNewVersionDir + QLatin1Char('/') + item.first;
        // The folder is made in the new version even if the source item turns out not to exist.
        if (!QFileInfo(folder).isDir() && !platform::MakeFolder(folder))
            Trace(1, "copySpecialDir create Dir failed:[%s]", Local(folder).constData());
        const QString source = root + QLatin1Char('/') + item.first + QLatin1Char('/') + item.second;
        const QString target = folder + QLatin1Char('/') + item.second;
        CopyFile(source, target);
        Trace(1, "copySpecialDir[%s] [%s]", Local(source).constData(), Local(target).constData());
    }
    return 0;
}

int CTalvoUpdateImp::deleteSpecialDir()
{
    const QString root = ParentOf(m_strNewVersionDir);
    if (root.isEmpty())
        return 0; // no version folder yet: the names would be taken from the filesystem's root
    // true marks a folder, removed with its content; false marks a single file. The names are
    // looked up beside the version folders, so the RUZuroRuzazaDir inside a version is not
    // touched.
    const std::pair<QString, bool> items[] = {
        {QStringLiteral("无权限"), true},      {QStringLiteral("RUZuroRuzazaDir"), true},
        {QStringLiteral("替换_模拟盘"), true}, {QStringLiteral("TLClientRemain.exe"), false},
        {QStringLiteral("bak"), true},         {QStringLiteral("MD"), true},
        {QStringLiteral("trader"), true},
    };
    for (const auto& item : items) {
        const QString path = root + QLatin1Char('/') + item.first;
        if (item.second) {
            if (QFileInfo(path).isDir())
                pathutil::RemoveTree(path);
            // Logged whether or not the folder was there, so the line does not prove a removal.
            Trace(1, "deleteSpecialDir:[%s]", Local(path).constData());
        } else {
            if (QFileInfo::exists(path))
                platform::RemoveFile(path);
            Trace(1, "deleteSpecialFile:[%s]", Local(path).constData());
        }
    }
    return 0;
}
