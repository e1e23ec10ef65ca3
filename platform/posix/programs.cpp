/*
 * Runs a program on this process's own standard streams and blocks without a time limit until it
 * ends. The result tells whether the program started, not how it exited.
 */
#include "platform/programs.h"

#include <QProcess>

namespace platform {

bool RunProgramAndWait(const QString& program, const QString& workingFolder)
{
    QProcess child;
    child.setProgram(program);
    child.setWorkingDirectory(workingFolder);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start();
    if (!child.waitForStarted(-1))
        return false;
    child.waitForFinished(-1);
    return true;
}

} // namespace platform
