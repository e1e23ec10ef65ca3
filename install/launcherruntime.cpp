#include "engine/talvoupdateimp.h"

#include "platform/filechanges.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// The root's launcher is a program of the updater's build: on Windows it needs the same DLLs and
// Qt plugins beside it as the updater has in its folder. They are copied up from the version's
// updater folder when missing or different; where the build uses no DLLs there is nothing to copy.
namespace {

const char* const kPluginFolders[] = {"platforms", "styles"};

bool SameFile(const QFileInfo& a, const QFileInfo& b)
{
    return b.exists() && a.size() == b.size() && a.lastModified() <= b.lastModified();
}

} // namespace

void CTalvoUpdateImp::PlaceLauncherRuntime(const QString& root, const QString& updaterFolder)
{
    auto copyDlls = [this](const QString& from, const QString& to) {
        const QFileInfoList dlls = QDir(from).entryInfoList({QStringLiteral("*.dll")}, QDir::Files);
        if (!dlls.isEmpty())
            platform::MakeFolders(to);
        for (const QFileInfo& dll : dlls) {
            const QFileInfo target(to + QLatin1Char('/') + dll.fileName());
            if (!SameFile(dll, target))
                CopyFile(dll.filePath(), target.filePath());
        }
    };
    copyDlls(updaterFolder, root);
    for (const char* plugins : kPluginFolders)
        copyDlls(updaterFolder + QLatin1Char('/') + QLatin1String(plugins), root + QLatin1Char('/') + QLatin1String(plugins));
}
