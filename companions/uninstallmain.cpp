#include "companions/companionapp.h"
#include "companions/uninstallrun.h"
#include "platform/arguments.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const QStringList arguments = platform::ProgramArguments(argc, argv);
    PrepareCompanionDpi();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    SetUpCompanionApplication();
    return RunUninstaller(QCoreApplication::applicationDirPath(), arguments);
}
