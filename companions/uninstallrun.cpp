/*
 * Removes an installation in two runs of the same program. The first run, without "--root", finds
 * the root from its own folder, asks the user, copies itself to a temporary folder and starts that
 * copy with "--root". The second run takes the root from that argument, removes the installation
 * without asking again, and then clears its own temporary folder. When no copy can be made or
 * started, the first run does the removal itself.
 */
#include "companions/uninstallrun.h"

#include "companions/companionapp.h"
#include "companions/installedtree.h"
#include "companions/uninstall.h"
#include "platform/detachedstart.h"
#include "platform/restartremoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const char kRootOption[] = "--root";

// Copies recursively and stops at the first failure, leaving what was copied so far to the caller.
// Hidden entries are not listed and so not copied.
bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (!(entry.isDir() ? CopyFolder(entry.filePath(), target) : QFile::copy(entry.filePath(), target)))
            return false;
    }
    return true;
}

QString ClosingMessage(const QString& product, const UninstallOutcome& outcome)
{
    // Files that stay for good take precedence: with one remaining and three scheduled, only the
    // one is reported.
    if (!outcome.strRemaining.isEmpty())
        return QStringLiteral("%1 已卸载，但有 %2 个文件无法删除。").arg(product).arg(outcome.strRemaining.size());
    // The folders that hold them are scheduled as well; the user is told of the files.
    int heldFiles = 0;
    for (const QString& path : outcome.strScheduled)
        heldFiles += QFileInfo(path).isDir() ? 0 : 1;
    if (heldFiles > 0)
        return QStringLiteral("%1 已卸载，%2 个文件重启后删除。").arg(product).arg(heldFiles);
    return QStringLiteral("%1 已卸载。").arg(product);
}

// The temporary copy goes as well: at once where a running program can be removed, else when
// the machine starts next.
void RemoveOwnTemporaryFolder(const QString& appDir)
{
    if (QDir(appDir).removeRecursively())
        return;
    // Files are scheduled before the folders that hold them, and appDir last, because a folder can
    // only be removed once it is empty. The two plugin folders are the only subfolders
    // CopyProgramToTemporaryFolder creates, so a folder added there must be added here too.
    QDirIterator walk(appDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        platform::ScheduleRemovalAtRestart(walk.next());
    for (const char* plugins : {"platforms", "styles"}) {
        const QString folder = appDir + QLatin1Char('/') + QLatin1String(plugins);
        if (QFileInfo(folder).isDir())
            platform::ScheduleRemovalAtRestart(folder);
    }
    platform::ScheduleRemovalAtRestart(appDir);
}

int RemoveInstallation(const QString& root)
{
    // The name is read before RemoveAll, which deletes the tree under the root, and is still
    // needed for the closing message.
    const QString product = installedtree::ProductName(root);
    CUninstall uninstall(root, product);
    if (!uninstall.HasAnythingToRemove()) {
        TellUser(QStringLiteral("没有需要卸载的 %1。").arg(product));
        return 1;
    }
    TellUser(ClosingMessage(product, uninstall.RemoveAll()));
    return 0;
}

} // namespace

QString CopyProgramToTemporaryFolder(const QString& programPath)
{
    // Until setAutoRemove(false) below, each return deletes the folder with whatever was copied.
    // The name's prefix is what RunUninstaller checks before it deletes its own folder, so the two
    // must stay the same.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/TLUnInstall-XXXXXX"));
    if (!folder.isValid())
        return QString();
    const QFileInfo program(programPath);
    const QString copy = folder.path() + QLatin1Char('/') + program.fileName();
    bool copied = QFile::copy(programPath, copy);
    // Once one copy has failed, the && skips the remaining ones.
    for (const QFileInfo& dll : QDir(program.absolutePath()).entryInfoList({QStringLiteral("*.dll")}, QDir::Files))
        copied = copied && QFile::copy(dll.filePath(), folder.path() + QLatin1Char('/') + dll.fileName());
    for (const char* plugins : {"platforms", "styles"}) {
        const QString from = program.absolutePath() + QLatin1Char('/') + QLatin1String(plugins);
        if (QFileInfo(from).isDir())
            copied = copied && CopyFolder(from, folder.path() + QLatin1Char('/') + QLatin1String(plugins));
    }
    if (!copied)
        return QString();
    folder.setAutoRemove(false);
    return copy;
}

int RunUninstaller(const QString& appDir, const QStringList& arguments)
{
    const int rootOption = arguments.indexOf(QLatin1String(kRootOption));
    // A "--root" that is the last argument has no value and is ignored; the run then asks as
    // usual.
    if (rootOption >= 0 && rootOption + 1 < arguments.size()) {
        const int result = RemoveInstallation(QDir::fromNativeSeparators(arguments.at(rootOption + 1)));
        // Without this check, a "--root" run started from an ordinary folder would delete that
        // folder.
        if (QFileInfo(appDir).fileName().startsWith(QLatin1String("TLUnInstall-")))
            RemoveOwnTemporaryFolder(appDir);
        return result;
    }
    const QString root = installedtree::RootOfUpdaterFolder(appDir);
    const QString product = installedtree::ProductName(root);
    if (!CUninstall(root, product).HasAnythingToRemove())
        return RemoveInstallation(root); // says so
    if (!AskUser(QStringLiteral("确定要卸载 %1 吗？客户端将被关闭，安装文件夹将被删除。").arg(product)))
        return 1;
    const QString copy = CopyProgramToTemporaryFolder(QCoreApplication::applicationFilePath());
    // The copy's own folder becomes its working directory, since Windows does not remove a folder
    // that is a running process's current directory.
    if (!copy.isEmpty() &&
        platform::StartDetached(copy, {QLatin1String(kRootOption), QDir::toNativeSeparators(root)},
                                QFileInfo(copy).absolutePath(), nullptr))
        return 0;
    // Without a copy the uninstall runs from here; this folder may then be left behind.
    return RemoveInstallation(root);
}
