/*
 * Starts a program and waits until it and its descendants have ended. The child takes a shared
 * lock before exec and its descendants inherit the descriptor, so an exclusive lock succeeds only
 * when the last holder is gone. RunChain first waits for the child, then for that lock.
 */
#include "engine/killsweep.h"

// The chain's processes are started with fork and exec and hold an inherited shared lock.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace killsweep {

namespace {

// The pointers refer into texts, which must outlive them unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// After a timeout the child is killed and reaped, so no zombie stays behind.
bool WaitForChild(pid_t pid, int timeoutMs, int* status)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (::waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, status, 0);
    return false;
}

bool WaitForLockHolders(const QString& lockFile, int timeoutMs)
{
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    bool free = false;
    while (!(free = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && clock.elapsed() < timeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::close(fd);
    return free;
}

} // namespace

ChainEnd RunChain(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& lockFile, int timeoutMs)
{
    // All strings are built before the fork, so the child needs no memory allocation before exec.
    std::vector<std::string> argumentTexts{QFile::encodeName(program).toStdString()};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit().toStdString());
    std::vector<std::string> environmentTexts;
    for (const QString& entry : environment.toStringList())
        environmentTexts.push_back(entry.toLocal8Bit().toStdString());
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environmentTexts);
    const QByteArray lockPath = QFile::encodeName(lockFile);

    ChainEnd end;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Inherited (no close-on-exec) by every process of the chain.
        const int fd = ::open(lockPath.constData(), O_RDONLY | O_CREAT, 0600);
        // 126 reports a failed lock and 127 a failed exec.
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return end;
    int status = 0;
    // On a timeout the defaults are returned, so a kill from WaitForChild is not reported as
    // bKilled.
    if (!WaitForChild(pid, timeoutMs, &status))
        return end;
    end.bKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.bChainEnded = WaitForLockHolders(lockFile, timeoutMs);
    return end;
}

bool CopyTree(const QString& from, const QString& to)
{
    // If the target still existed, cp would put the copy inside it.
    QDir(to).removeRecursively();
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

} // namespace killsweep
