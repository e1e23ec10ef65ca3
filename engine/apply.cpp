#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <set>

using pathutil::Local;

namespace {

// Where a staged item goes: the new version folder, then the install path of every package
// whose name (without ".zip") occurs in the item's path below the staging folder, then the
// item's own name. Only the part below the staging folder counts: the folders above it (the
// installation root, the run folder) would otherwise let a package named after one of them
// capture every other package's items.
QString StagedItemDestination(const QString& relativeItem, const std::vector<FileEntry*>& downloadList,
                              const QString& newVersionDir)
{
    QString destination = newVersionDir + QLatin1Char('/');
    for (const FileEntry* entry : downloadList) {
        const int zip = entry->name.lastIndexOf(QLatin1String(".zip"));
        if (zip < 0 || !relativeItem.contains(entry->name.left(zip)))
            continue;
        if (entry->installpath.contains(QLatin1Char('.')))
            destination += entry->installpath.mid(1);
        else
            destination += entry->installpath + QLatin1Char('/');
    }
    return destination + pathutil::LastComponentOf(relativeItem);
}

bool LiesBelow(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

bool StartsAuxiliaryProgram(const QString& fileName)
{
    return fileName == QLatin1String("sqlconsole.exe") || fileName == QLatin1String("clearOld.exe");
}

} // namespace

int CTalvoUpdateImp::InstallStagedFiles()
{
    const QString staging = m_strRunDir + QStringLiteral("/unzipTmp");
    std::vector<std::string> staged;
    ListFolder(staging + QLatin1Char('/'), staged);
    m_stagingUsed = true;
    bool placedAll = true;
    for (const std::string& localItem : staged) {
        const QString item = QString::fromLocal8Bit(localItem.c_str());
        const QString relativeItem = item.mid(staging.size() + 1);
        const QString destination = StagedItemDestination(relativeItem, m_updateFiles, m_strNewVersionDir);
        if (!LiesBelow(destination, m_strNewVersionDir)) {
            Trace(1, "<error>InstallStagedFiles [%s] would land outside the new version[%s]",
                  Local(item).constData(), Local(destination).constData());
            placedAll = false;
            continue;
        }
        // The version folder is new: an install path below it has to be made before anything
        // can be placed there.
        const bool isFile = !QFileInfo(item).isDir();
        if (!platform::MakeFolders(pathutil::ParentOf(destination)) || !PlaceStagedItem(item, destination)) {
            Trace(1, "<error>InstallStagedFiles cannot place [%s] at [%s]", Local(item).constData(),
                  Local(destination).constData());
            placedAll = false;
            continue;
        }
        if (isFile && StartsAuxiliaryProgram(pathutil::LastComponentOf(item)))
            RunProgram(destination);
    }
    RemoveProductConfig();
    if (!placedAll)
        return -1;
    emit SIGNAL_UPDATEDOWNLOADPROGRESS(70);
    return 0;
}

// Started on its own, not waited for: the program may outlive the run, and two programs of
// one install each get their process.
int CTalvoUpdateImp::RunProgram(const QString& path)
{
    if (!QProcess::startDetached(path, QStringList{path}))
        Trace(1, "<error>RunProgram could not start [%s]", Local(path).constData());
    return 0;
}

bool CTalvoUpdateImp::RemoveProductConfig()
{
    platform::RemoveFile(m_strNewVersionDir + QStringLiteral("/productConfig.ini"));
    return true;
}

// One carried-over file: the target is replaced by the source in one step (CopyFile), so it is
// never removed before something is there to take its place, and a missing source leaves it as
// it is. Failures are logged and the caller goes on with the next pair.
void CTalvoUpdateImp::CarryOver(const QString& source, const QString& target, const char* copyFailText)
{
    if (!CopyFile(source, target))
        Trace(1, copyFailText, Local(source).constData(), Local(target).constData(), platform::LastErrorCode());
}

void CTalvoUpdateImp::CopyINIFiles()
{
    std::set<QString> deliveredTopFiles;
    for (const QFileInfo& entry : pathutil::FolderEntries(m_strNewVersionDir))
        if (entry.isFile())
            deliveredTopFiles.insert(entry.fileName());
    for (const QString& relative : m_iniFiles) {
        if (deliveredTopFiles.count(pathutil::LastComponentOf(relative)) != 0)
            continue;
        CarryOver(m_strClientDir + relative, m_strNewVersionDir + relative,
                  "CopyINIFiles copy file fail. src[%s] dst[%s], errorCode[%d]");
    }
}

void CTalvoUpdateImp::CopyEssentialFiles()
{
    for (const QString& relative : m_essentialFiles) {
        const QString source = m_strClientDir + relative;
        const QString target = m_strNewVersionDir + relative;
        if (relative.contains(QLatin1String("selfupdate.ini"))) {
            const QString updaterDir = m_strNewVersionDir + QStringLiteral("/RUZuroRuzazaDir");
            if (!QFileInfo(updaterDir).isDir() && !platform::MakeFolders(updaterDir))
                Trace(1, "CopyEssentialFiles makedir file fail. path[%s], errorCode[%d]", Local(updaterDir).constData(),
                      platform::LastErrorCode());
        }
        if (QFileInfo(source).isDir()) {
            platform::MakeFolders(target);
            continue;
        }
        CarryOver(source, target, "CopyEssentialFiles copy file fail. src[%s] dst[%s], errorCode[%d]");
    }
}

void CTalvoUpdateImp::copyAllNoNeedUpdateDicFiles()
{
    for (const auto& unchanged : m_unchangedFiles) {
        const QString name = unchanged.second->name;
        CarryOver(m_strClientDir + QLatin1Char('/') + name, m_strNewVersionDir + QLatin1Char('/') + name,
                  "copyAllNoNeedUpdateDicFiles copy file fail. src[%s] dst[%s], errorCode[%d]");
    }
}
