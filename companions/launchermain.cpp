#include "companions/companionapp.h"
#include "companions/launcherrun.h"
#include "platform/arguments.h"

#include <QApplication>

// The arguments stay out of the application object, which would take Qt's own options (-style,
// -platform, ...) away from the client.
int main(int argc, char* argv[])
{
    const QStringList arguments = platform::ProgramArguments(argc, argv);
    PrepareCompanionDpi();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    SetUpCompanionApplication();
    return RunLauncher(QCoreApplication::applicationDirPath(), arguments);
}
