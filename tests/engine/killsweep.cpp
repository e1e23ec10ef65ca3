/*
 * Compares a folder with an expected set of files and collects a program's output.
 */
#include "engine/killsweep.h"

#include <QFile>
#include <QProcess>

namespace killsweep {

QStringList Differences(const QString& folder, const FileMap& expected)
{
    QStringList differences;
    for (const auto& file : expected) {
        // A missing or unreadable file counts as different. Files that are not in expected go
        // unreported.
        QFile actual(folder + QLatin1Char('/') + file.first);
        if (!actual.open(QIODevice::ReadOnly) || actual.readAll() != file.second)
            differences << file.first;
    }
    return differences;
}

QByteArray OutputOf(const QString& program)
{
    QProcess process;
    process.setProgram(program);
    process.start();
    // After ten seconds the program is given up, and the QProcess destructor ends it.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput().trimmed();
}

} // namespace killsweep
