#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

// Where the image cannot be read (a process of another user), the file name of its first
// argument stands in, so that lookups by name still see it; lookups by path never match it.
QByteArray ReadArgv0Name(const QString& procDir)
{
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
    return argv0.mid(argv0.lastIndexOf('/') + 1);
}

} // namespace

std::vector<ProcessEntry> SnapshotProcesses()
{
    std::vector<ProcessEntry> entries;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    entries.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (!isPid || pid <= 0)
            continue;
        const QString procDir = proc.filePath(name);
        ProcessEntry entry;
        entry.nPid = pid;
        entry.strImagePath = ReadImagePath(procDir);
        entry.strExeName = entry.strImagePath.isEmpty()
                               ? ReadArgv0Name(procDir)
                               : entry.strImagePath.mid(entry.strImagePath.lastIndexOf('/') + 1);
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
