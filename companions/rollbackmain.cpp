#include "companions/companionapp.h"
#include "companions/installedtree.h"
#include "companions/rollbackrun.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    PrepareCompanionDpi();
    QApplication app(argc, argv);
    SetUpCompanionApplication();
    return RunRollback(installedtree::RootOfUpdaterFolder(QCoreApplication::applicationDirPath()));
}
