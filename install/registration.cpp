/*
 * Builds the entry that lists the client among the installed programs. The uninstall command line
 * is put together first, then the values are set on one settings object, flushed, and the outcome
 * is logged. Callers get no result: a refused name or a failed write shows only in the trace.
 */
#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/registry.h"

#include <QSettings>

using pathutil::Local;

namespace {

// Not plain ASCII, so the literal has to reach the program as UTF-8: fromUtf8 decodes it below.
const char kPublisher[] = "Talvo信息技术股份有限公司";
const char kHelpLink[] = "http://www.talvo.com";
const char kDisplayVersion[] = "1.0.0.1";

// The uninstaller's command line as the list of installed programs keeps it: the quoted
// program path, with a single backslash before the file name and each "/" turned into two
// backslashes.
QString UninstallCommandLine(const QString& uninstallerFolder)
{
    QString commandLine = QStringLiteral("\"%1\\TLUnInstall.exe\"").arg(uninstallerFolder);
    // Runs after the folder is filled in, so its slashes are caught too: C:/App/Bin gives
    // "C:\\App\\Bin\TLUnInstall.exe", quotes included.
    commandLine.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
    return commandLine;
}

} // namespace

void CTalvoUpdateImp::addToUninstallRegistry(const QString& name, const QString& location,
                                             const QString& uninstallerFolder)
{
    const std::unique_ptr<QSettings> entry = platform::OpenUninstallEntry(name);
    if (!entry) {
        Trace(1, "<error>addToUninstallRegistry Name[%s] cannot name an uninstall entry", Local(name).constData());
        return;
    }
    const QString commandLine = UninstallCommandLine(uninstallerFolder);
    entry->setValue(QStringLiteral("InstallLocation"), location);
    entry->setValue(QStringLiteral("DisplayIcon"), commandLine);
    entry->setValue(QStringLiteral("Publisher"), QString::fromUtf8(kPublisher));
    entry->setValue(QStringLiteral("HelpLink"), QString::fromUtf8(kHelpLink));
    entry->setValue(QStringLiteral("DisplayName"), name);
    entry->setValue(QStringLiteral("DisplayVersion"), QString::fromUtf8(kDisplayVersion));
    entry->setValue(QStringLiteral("UninstallString"), commandLine);
    // setValue may only cache a value; sync forces the write, so that status can then report a
    // failure to store it.
    entry->sync();
    if (entry->status() != QSettings::NoError) {
        Trace(1, "<error>addToUninstallRegistry Name[%s] installpath[%s] uninstallCmdLine[%s] not written, status[%d]",
              Local(name).constData(), Local(uninstallerFolder).constData(), Local(commandLine).constData(),
              static_cast<int>(entry->status()));
        return;
    }
    Trace(3, "addToUninstallRegistry Name[%s] installpath[%s] uninstallCmdLine[%s]", Local(name).constData(),
          Local(uninstallerFolder).constData(), Local(commandLine).constData());
}
