/*
 * Starts the rollback program: the callback turns the program's folder into the installation root
 * and ignores the arguments.
 */
#include "companions/companionapp.h"
#include "companions/installedtree.h"
#include "companions/rollbackrun.h"

int main(int argc, char* argv[])
{
    return RunCompanion(argc, argv, [](const QString& programFolder, const QStringList&) {
        return RunRollback(installedtree::RootOfUpdaterFolder(programFolder));
    });
}
