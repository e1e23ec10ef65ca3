/*
 * Counts the announced file changes below one folder in an int shared between processes, and ends
 * the process when the count reaches a set number. StartKillPointFromEnvironment fills the globals
 * and installs CountChange as the hook, which filters by path, counts, traces and then kills.
 */
#include "platform/killpoint.h"

#include "platform/filechanges.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

int* g_counter = nullptr;
int g_killAt = 0;
QByteArray* g_tracePath = nullptr;
QString* g_tree = nullptr;

bool Watched(const QString& path)
{
    const QString full = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    if (!full.startsWith(*g_tree, Qt::CaseInsensitive))
        return false;
    return !full.contains(QLatin1String("/DownUpdateLog"), Qt::CaseInsensitive);
}

// Straight through the C library: the trace is no change of the watched tree.
void Trace(int count, const QString& path)
{
    std::FILE* trace = std::fopen(g_tracePath->constData(), "ab");
    if (trace == nullptr)
        return;
    std::fprintf(trace, "%d %s\n", count, QDir::fromNativeSeparators(path).toUtf8().constData());
    std::fclose(trace);
}

void CountChange(const QString& path)
{
    if (!Watched(path))
        return;
    // The atomic add gives each change its own number, even when two processes count at once.
    const int count = __atomic_add_fetch(g_counter, 1, __ATOMIC_SEQ_CST);
    // Traced before the kill, so the fatal change is the process's last line.
    if (g_tracePath != nullptr)
        Trace(count, path);
    // With N = 3 the third change ends its process, and ">=" also stops other processes at their
    // next one.
    if (g_killAt > 0 && count >= g_killAt)
        killpoint::EndAbruptly();
}

} // namespace

bool StartKillPointFromEnvironment()
{
    const char* tree = std::getenv("TALVO_KILLHOOK_TREE");
    const char* counter = std::getenv("TALVO_KILLHOOK_COUNTER");
    const char* killAt = std::getenv("TALVO_KILLHOOK_AT");
    if (tree == nullptr || counter == nullptr || killAt == nullptr)
        return false;
    g_counter = killpoint::MapCounter(counter);
    if (g_counter == nullptr)
        return false;
    g_killAt = std::atoi(killAt);
    if (const char* trace = std::getenv("TALVO_KILLHOOK_TRACE"))
        g_tracePath = new QByteArray(trace);
    g_tree = new QString(QDir::cleanPath(QDir::fromNativeSeparators(QString::fromLocal8Bit(tree))));
    // Set last, because CountChange dereferences g_counter and g_tree unchecked.
    SetFileChangeHook(&CountChange);
    return true;
}

} // namespace platform
