/*
 * Runs the launcher inside the shared companion set-up; its result becomes the exit code.
 */
#include "companions/companionapp.h"
#include "companions/launcherrun.h"

int main(int argc, char* argv[])
{
    return RunCompanion(argc, argv, &RunLauncher);
}
