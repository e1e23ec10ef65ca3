#pragma once

class QProcess;

// Keeps the processes a test starts from outliving it or holding the test runner's pipes.
namespace testsupport::childprocesses {

// Makes every process the test program starts from now on (and each one they start) end when
// the test program ends, however it ends. Called once by the test mains.
void EndWithTheTestProgram();

// Starts a process of a test with no console of its own and no handle of the test's output:
// a console host left behind by a process killed early, or a child holding the runner's pipe,
// would keep the runner waiting after the test has ended.
void StartWithoutTheTestsOutput(QProcess& process);

} // namespace testsupport::childprocesses
