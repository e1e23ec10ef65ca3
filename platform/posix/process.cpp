#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// The link /proc/<pid>/exe names the image; the kernel marks a replaced or removed image with
// this suffix, which is not part of the file name.
const QByteArray kDeletedSuffix = " (deleted)";

QByteArray ReadImagePath(const QString& procDir)
{
    QByteArray path = QFile::symLinkTarget(procDir + QStringLiteral("/exe")).toLocal8Bit();
    if (path.endsWith(kDeletedSuffix))
        path.chop(kDeletedSuffix.size());
    return path;
}

} // namespace

std::vector<ProcessEntry> SnapshotProcesses()
{
    std::vector<ProcessEntry> entries;
    const QDir proc(QStringLiteral("/proc"));
    std::vector<int> pids;
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (isPid && pid > 0)
            pids.push_back(pid);
    }
    // In the order the processes were started, as far as their ids tell.
    std::sort(pids.begin(), pids.end());
    for (const int pid : pids) {
        ProcessEntry entry;
        entry.nPid = pid;
        entry.strImagePath = ReadImagePath(proc.filePath(QString::number(pid)));
        entry.strExeName = entry.strImagePath.mid(entry.strImagePath.lastIndexOf('/') + 1);
        if (!entry.strExeName.isEmpty())
            entries.push_back(entry);
    }
    return entries;
}

void KillProcessNoWait(int nPid)
{
    if (nPid > 0)
        ::kill(static_cast<pid_t>(nPid), SIGKILL);
}

void RunProcessListAndWait(int nTimeoutMs)
{
    QProcess list;
    list.start(QStringLiteral("ps"), QStringList{QStringLiteral("-e")}, QIODevice::ReadWrite);
    list.waitForFinished(nTimeoutMs);
}

long CurrentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

} // namespace platform
