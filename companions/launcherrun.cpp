/*
 * Turns the launch outcome into an exit code, showing the message box only on failure.
 */
#include "companions/launcherrun.h"

#include "companions/companionapp.h"
#include "companions/launch.h"

int RunLauncher(const QString& root, const QStringList& arguments)
{
    const LaunchOutcome outcome = StartLaunchedClient(root, arguments);
    if (outcome.bStarted)
        return 0;
    TellUser(outcome.strMessage);
    return 1;
}
