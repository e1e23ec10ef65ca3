/*
 * Turns start.ini into a running client, checking one condition after another: the file, the
 * version it names, the program in that version's folder. The first that fails ends the attempt
 * with its own message, so the user learns which part is missing. Only then is a stopped updater
 * swap finished and the client started detached, with the version folder passed along.
 */
#include "companions/launch.h"

#include "companions/installedtree.h"
#include "companions/updaterswap.h"
#include "platform/detachedstart.h"

#include <QFileInfo>

namespace {

LaunchOutcome Failure(const QString& message)
{
    return LaunchOutcome{false, message};
}

} // namespace

LaunchOutcome StartLaunchedClient(const QString& root, const QStringList& arguments)
{
    const QString startIni = root + QStringLiteral("/start.ini");
    if (!QFileInfo(startIni).isFile())
        return Failure(QStringLiteral("缺少启动配置 start.ini，请重新安装 Mirabo。"));
    const QString version = installedtree::LaunchedVersion(root);
    if (version.isEmpty())
        return Failure(QStringLiteral("start.ini 未指明版本，请重新安装。"));
    const QString folder = root + QLatin1Char('/') + version;
    const QString program = folder + QLatin1Char('/') + installedtree::ClientProgramName(root);
    if (!QFileInfo(program).isFile())
        return Failure(QStringLiteral("版本 %1 中没有客户端程序，请重新安装。").arg(version));
    // The client starts the updater of its folder: a self-update stopped half-way is finished first.
    updaterswap::FinishStoppedSwap(folder + QStringLiteral("/RUZuroRuzazaDir"));
    if (!platform::StartDetached(program, arguments, folder, nullptr))
        return Failure(QStringLiteral("客户端程序无法启动，请重新安装。"));
    return LaunchOutcome{true, QString()};
}
