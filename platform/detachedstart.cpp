#include "platform/detachedstart.h"

#include <QDir>
#include <QProcess>

// Qt quotes each argument for the platform (the command-line rules of Windows, an argument
// vector elsewhere) and starts the program without a window of its own or a wait.
namespace platform {

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   QString* pErrorText)
{
    QProcess process;
    process.setProgram(QDir::toNativeSeparators(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::toNativeSeparators(workingFolder));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (pErrorText != nullptr)
        *pErrorText = process.errorString();
    return false;
}

} // namespace platform
