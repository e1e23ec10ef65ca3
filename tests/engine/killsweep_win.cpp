#include "engine/killsweep.h"

// The chain's processes are Windows programs below the swept tree: the chain has ended when no
// process runs from an image there. A process started by another one is in the process list
// before its starter can end, so no instant between them looks like an end.

#include "platform/process.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <string>
#include <vector>

#include <windows.h>

namespace killsweep {

namespace {

QString Comparable(const QString& path)
{
    QString comparable = QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
    if (comparable.startsWith(QLatin1String("//?/")))
        comparable.remove(0, 4);
    return comparable;
}

std::vector<int> ProcessesBelow(const QString& tree)
{
    const QString prefix = Comparable(tree) + QLatin1Char('/');
    std::vector<int> pids;
    for (const platform::ProcessEntry& entry : platform::SnapshotProcesses())
        if (Comparable(QString::fromLocal8Bit(entry.strImagePath)).startsWith(prefix))
            pids.push_back(entry.nPid);
    return pids;
}

// Under Wine a program just started by the last one of the chain may not show its image for a
// moment: the chain has ended when no process has run below the tree for a while.
constexpr int kQuietMs = 250;

bool WaitForProcessesBelow(const QString& tree, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        if (!ProcessesBelow(tree).empty())
            quiet.restart();
        else if (quiet.elapsed() >= kQuietMs)
            break;
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The command line a program's C runtime splits back into program and arguments.
std::wstring CommandLine(const QString& program, const QStringList& arguments)
{
    std::wstring line;
    for (const QString& word : QStringList(QDir::toNativeSeparators(program)) + arguments) {
        if (!line.empty())
            line += L' ';
        if (!word.isEmpty() && !word.contains(QRegularExpression(QStringLiteral("[ \t\"]")))) {
            line += word.toStdWString();
            continue;
        }
        line += L'"';
        int backslashes = 0;
        for (const QChar c : word) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            line.append(static_cast<size_t>(c == QLatin1Char('"') ? 2 * backslashes + 1 : backslashes), L'\\');
            backslashes = 0;
            line += static_cast<wchar_t>(c.unicode());
        }
        line.append(static_cast<size_t>(2 * backslashes), L'\\');
        line += L'"';
    }
    return line;
}

std::wstring EnvironmentBlock(const QProcessEnvironment& environment)
{
    std::wstring block;
    for (const QString& name : environment.keys())
        block += (name + QLatin1Char('=') + environment.value(name)).toStdWString() + L'\0';
    block += L'\0';
    return block;
}

// Ends what is left of a chain and waits until it is gone, so that the next run finds the tree
// free to be laid out again.
void EndProcessesBelow(const QString& tree)
{
    QElapsedTimer clock;
    clock.start();
    for (std::vector<int> left = ProcessesBelow(tree); !left.empty() && clock.elapsed() < 10000;
         left = ProcessesBelow(tree)) {
        for (int pid : left)
            platform::KillProcessNoWait(pid);
        QThread::msleep(50);
    }
}

} // namespace

// lockFile names the tree whose programs make up the chain. The process is started and waited for
// through its handle: Qt's process object waits through a thread-pool callback that Wine may call
// after the object is gone, which ended the test program itself now and then.
ChainEnd RunChain(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& lockFile, int timeoutMs)
{
    ChainEnd end;
    QElapsedTimer clock;
    clock.start();
    std::wstring commandLine = CommandLine(program, arguments);
    std::wstring environmentBlock = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, &environmentBlock[0], nullptr, &startup,
                          &started)) {
        end.strStory = QString("did not start: error %1").arg(::GetLastError());
        return end;
    }
    ::CloseHandle(started.hThread);
    const DWORD waited = ::WaitForSingleObject(started.hProcess, static_cast<DWORD>(timeoutMs));
    DWORD exitCode = 0;
    const bool exited = waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(started.hProcess, &exitCode);
    if (!exited) {
        end.strStory = QString("still running after %1 ms").arg(clock.elapsed());
        ::TerminateProcess(started.hProcess, 1);
        ::WaitForSingleObject(started.hProcess, 5000);
    }
    ::CloseHandle(started.hProcess);
    if (!exited) {
        EndProcessesBelow(lockFile);
        return end;
    }
    end.nExitCode = static_cast<int>(exitCode);
    end.bKilled = end.nExitCode == 137;
    end.bChainEnded = WaitForProcessesBelow(lockFile, timeoutMs);
    if (!end.bChainEnded) {
        end.strStory = QString("exit %1, then processes below the tree after %2 ms").arg(end.nExitCode).arg(clock.elapsed());
        EndProcessesBelow(lockFile);
    }
    return end;
}

// Windows keeps no permission bits nor links the sweep needs: files and folders are copied.
bool CopyTree(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) && !QDir(to).removeRecursively())
        return false;
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    bool ok = true;
    while (entries.hasNext()) {
        const QString source = entries.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        ok = (entries.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target)) && ok;
    }
    return ok;
}

} // namespace killsweep
