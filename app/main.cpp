/*
 * Starts the dialog as installer or updater. Processes that could hold the files are stopped
 * first, then the dialog is built and given its folders. TLClient.exe in the folder above the
 * program's own selects update mode; without it the run is an installation, and a second installer
 * from the same folder ends with 0. InitDialog comes after the folders and the mode are set.
 */
#include "app/processcontrol.h"
#include "platform/narrowtext.h"
#include "platform/process.h"
#include "platform/widgetmessages.h"
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

namespace {

constexpr int kProcessListWaitMs = 30000;

// The folder text up to its last "/", or the whole text when it has none.
QString ParentFolder(const QString& folder)
{
    const int slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? folder.left(slash) : folder;
}

void KillIfFound(int nPid)
{
    // Both lookups feed this: the one by name reports no match as -1, the one by path as 0.
    if (nPid != -1 && nPid != 0)
        KillProcess(nPid);
}

// Stops what would hold the files an update replaces: any other updater of the old name, and
// the client when it runs from the updater's folder or from the client directory.
void StopConflictingProcesses(const QString& appDir)
{
    platform::RunProcessListAndWait(kProcessListWaitMs);
    KillIfFound(FindProcessByName("TalvoUpdate.exe"));
    int counter = 0;
    KillIfFound(FindProcessByPath(appDir, "TLClient.exe", &counter));
    counter = 0;
    KillIfFound(FindProcessByPath(QDir::toNativeSeparators(ParentFolder(appDir)), "TLClient.exe", &counter));
}

bool AnotherInstallerRunsFrom(const QString& appDir)
{
    int counter = 0;
    const int pid = FindProcessByPath(appDir, "RUZuroRuzaza.exe", &counter);
    // This process is itself a match: alone it brings the counter to 1 and the lookup returns 0,
    // while a second copy brings it to 2 and yields its id.
    return pid != -1 && pid != 0 && counter > 1;
}

} // namespace

int main(int argc, char* argv[])
{
    platform::UseLosslessNarrowText();
    // Qt reads this attribute and the scale factor while the application object is made, so both
    // must be set before it.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    qputenv("QT_SCALE_FACTOR", QByteArray::number(1.0, 'g', 6));
    QApplication app(argc, argv);
    platform::InstallWidgetMessageDelivery();

    const QString appDir = QCoreApplication::applicationDirPath();
    StopConflictingProcesses(appDir);

    RUZuroRuzaza dialog(nullptr);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::FramelessWindowHint);
    dialog.setFixedSize(scale(723), scale(462));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/RUZuroRuzaza/RUZuroRuzaza.bmp")));

    dialog.SetAppDir(appDir);
    const int slash = appDir.lastIndexOf(QLatin1Char('/'));
    // For example, R/1.2/RUZuroRuzazaDir gives R/1.2 as the client folder.
    const QString clientDir = slash >= 0 ? appDir.left(slash) : appDir;
    if (slash >= 0)
        dialog.SetClientDir(clientDir);
    dialog.SetUpdateMode(QFile::exists(clientDir + QStringLiteral("/TLClient.exe")));

    if (dialog.IsUpdateMode()) {
        dialog.setWindowTitle(QStringLiteral("Mirabo 升级程序"));
    } else {
        if (AnotherInstallerRunsFrom(appDir))
            return 0;
        dialog.setWindowTitle(QStringLiteral("Mirabo 安装程序"));
    }

    dialog.InitDialog();
    dialog.setModal(true);
    dialog.show();
    return app.exec();
}
