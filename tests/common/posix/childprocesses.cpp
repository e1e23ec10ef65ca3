#include "common/childprocesses.h"

#include <QProcess>

namespace testsupport::childprocesses {

// A child here keeps no console host alive; the tests end the processes they start themselves
// (RunningCopy, the run chains of the kill sweep).
void EndWithTheTestProgram() {}

void StartWithoutTheTestsOutput(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

} // namespace testsupport::childprocesses
