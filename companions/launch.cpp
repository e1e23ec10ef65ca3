#include "companions/launch.h"

#include "companions/installedtree.h"
#include "platform/detachedstart.h"

#include <QDir>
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
        return Failure(QStringLiteral("找不到启动配置文件 start.ini，请重新安装 Mirabo。\n%1")
                           .arg(QDir::toNativeSeparators(startIni)));
    const QString version = installedtree::LaunchedVersion(root);
    if (version.isEmpty())
        return Failure(QStringLiteral("启动配置文件 start.ini 没有指明客户端的版本文件夹，请重新安装 Mirabo。"));
    const QString folder = root + QLatin1Char('/') + version;
    const QString program = folder + QLatin1Char('/') + installedtree::ClientProgramName(root);
    if (!QFileInfo(program).isFile())
        return Failure(QStringLiteral("版本文件夹 %1 中没有客户端程序，请重新安装 Mirabo。\n%2")
                           .arg(version, QDir::toNativeSeparators(program)));
    QString reason;
    if (!platform::StartDetached(program, arguments, folder, &reason))
        return Failure(QStringLiteral("客户端程序无法启动：%1\n%2").arg(reason, QDir::toNativeSeparators(program)));
    return LaunchOutcome{true, QString()};
}
