#include "common/childprocesses.h"

#include <QProcess>

#include <windows.h>

namespace testsupport::childprocesses {

// A job that ends its processes when its last handle closes, which happens when the test
// program ends: every process started later belongs to the job as well.
void EndWithTheTestProgram()
{
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess()))
        ::CloseHandle(job);
    // The handle stays open for the program's lifetime on purpose.
}

// QProcess gives a child of a program without a console window a console host of its own;
// detached, the child has no console and so no host that could outlive it.
void StartWithoutTheTestsOutput(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags = (arguments->flags & ~static_cast<DWORD>(CREATE_NO_WINDOW)) | DETACHED_PROCESS;
    });
}

} // namespace testsupport::childprocesses
