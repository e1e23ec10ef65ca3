/*
 * Starts the uninstaller, with RunUninstaller itself as the callback.
 */
#include "companions/companionapp.h"
#include "companions/uninstallrun.h"

int main(int argc, char* argv[])
{
    return RunCompanion(argc, argv, &RunUninstaller);
}
