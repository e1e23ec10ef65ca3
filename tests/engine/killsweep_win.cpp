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
#include <QProcess>
#include <QThread>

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

bool WaitForProcessesBelow(const QString& tree, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ProcessesBelow(tree).empty()) {
        if (clock.elapsed() > timeoutMs) {
            for (int pid : ProcessesBelow(tree))
                platform::KillProcessNoWait(pid);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// lockFile names the tree whose programs make up the chain.
ChainEnd RunChain(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& lockFile, int timeoutMs)
{
    ChainEnd end;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return end;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return end;
    }
    end.nExitCode = process.exitCode();
    end.bKilled = end.nExitCode == 137;
    end.bChainEnded = WaitForProcessesBelow(lockFile, timeoutMs);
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
