/*
 * Answers questions about an installation root from its two ini files, its version folders and the
 * running processes. Values read from the files pass IsOneFolderName before they are used as path
 * parts, and a rejected one becomes an empty string, a default name or a skipped record. Nothing
 * is cached, so each call sees the files and processes as they are then.
 */
#include "companions/installedtree.h"

#include "platform/privateprofile.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace installedtree {

namespace {

QString StartIniValue(const QString& root, const char* section, const char* key)
{
    CIniReader start;
    start.Load(root + QStringLiteral("/start.ini"));
    return start.Value(QLatin1String(section), QLatin1String(key));
}

bool IsOneFolderName(const QString& name)
{
    // The name is joined onto a folder path, where a separator or ".." would lead out of that
    // folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

std::vector<int> ProcessesBelow(const QString& root, const QString& exeName)
{
    const QString realRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    // The calling program may itself run from below root and must not end itself.
    const int ownPid = static_cast<int>(QCoreApplication::applicationPid());
    std::vector<int> found;
    for (const platform::ProcessEntry& process : platform::SnapshotProcesses()) {
        const QString image = QDir::fromNativeSeparators(QString::fromLocal8Bit(process.strImagePath));
        // An entry without an image path fails this test too and is left alone.
        if (process.nPid == ownPid || !LiesBelow(image, realRoot))
            continue;
        if (!exeName.isEmpty() && QString::fromLocal8Bit(process.strExeName).compare(exeName, Qt::CaseInsensitive) != 0)
            continue;
        found.push_back(process.nPid);
    }
    return found;
}

} // namespace

bool LiesBelow(const QString& path, const QString& folder)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString cleanFolder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The added slash keeps R/1.20 from counting as inside R/1.2; the folder itself does not lie
    // below itself either.
    return cleanPath.startsWith(cleanFolder + QLatin1Char('/'), sensitivity);
}

QString RootOfUpdaterFolder(const QString& appDir)
{
    // The path is shortened as text: R/1.2/RUZuroRuzazaDir/../.. becomes R.
    return QDir::cleanPath(appDir + QStringLiteral("/../.."));
}

QString LaunchedVersion(const QString& root)
{
    const QString version = StartIniValue(root, "path", "ver");
    return IsOneFolderName(version) ? version : QString();
}

QString ClientProgramName(const QString& root)
{
    const QString name = StartIniValue(root, "path", "name");
    return IsOneFolderName(name) ? name : QStringLiteral("TLClient.exe");
}

QString ProductName(const QString& root)
{
    const QString name = StartIniValue(root, "StartMenu", "name");
    return IsOneFolderName(name) ? name : QStringLiteral("Mirabo");
}

QStringList RecordedVersions(const QString& root)
{
    CIniReader records;
    records.Load(root + QStringLiteral("/VersionRecord.ini"));
    QStringList versions;
    for (const QString& section : records.SectionNames()) {
        const QString version = records.Value(section, QStringLiteral("Version"));
        // A version recorded twice keeps its first place, and the rollback relies on this order.
        if (IsOneFolderName(version) && !versions.contains(version))
            versions << version;
    }
    return versions;
}

bool IsCompleteVersion(const QString& root, const QString& version)
{
    const QString folder = root + QLatin1Char('/') + version;
    // The name is tested first, so a bad one never reaches the file checks.
    return IsOneFolderName(version) && QFileInfo(folder + QStringLiteral("/IsNewDirConstructure.ini")).isFile() &&
           QFileInfo(folder + QStringLiteral("/TLClient.exe")).isFile();
}

int EndProcessesBelow(const QString& root, const QString& exeName, int waitMs)
{
    std::vector<int> running = ProcessesBelow(root, exeName);
    for (int pid : running)
        platform::KillProcessNoWait(pid);
    QElapsedTimer waited;
    waited.start();
    // The stop requests do not wait, so a new snapshot every 50 ms shows who is left. Processes
    // that appear meanwhile are counted but not stopped. With nothing running at the start the
    // result is 0 without a sleep.
    while (!running.empty() && waited.elapsed() < waitMs) {
        QThread::msleep(50);
        running = ProcessesBelow(root, exeName);
    }
    return static_cast<int>(running.size());
}

} // namespace installedtree
