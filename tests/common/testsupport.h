#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

// Readable test failure messages for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace testsupport {

// Files.
bool WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
// size bytes of random content, the same for the same seed.
QByteArray Noise(int size, quint32 seed);
// Relative paths of every file below folder, sorted.
QStringList ListFilesBelow(const QString& folder);

// Polls condition every 20 ms until it holds or timeoutMs has passed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// A running copy of a binary, placed as folder/exeName so that the process's image has that
// name and path. Killed and waited for when it goes out of scope.
class RunningCopy
{
public:
    RunningCopy(const QString& sourceBinary, const QString& folder, const QString& exeName,
                const QStringList& arguments = {});
    ~RunningCopy();
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool Started() const;
    int Pid() const;
    bool IsRunning() const;
    // Waits for the process to end by itself; true when it did, with its exit code.
    bool WaitForExit(int timeoutMs, int* exitCode);
    QString ImagePath() const { return m_strImagePath; }

private:
    QString m_strImagePath;
    std::unique_ptr<QProcess> m_process;
};

QString SleeperBinary();
QString UpdaterBinary();

// Zip archives for fixtures.
struct ZipEntry
{
    QString strName;          // as stored; a trailing "/" makes a folder entry
    QByteArray content;       // file data, or the target text of a symbolic link
    unsigned nUnixMode = 0;   // full st_mode to store (type and permission bits); 0 stores none
};
bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries);
// Sets the uncompressed size that the local header and the central directory record of the
// entry named name declare, leaving its data as it is; false unless both were found.
bool ForgeDeclaredSize(QByteArray* zip, const QByteArray& name, quint32 size);

} // namespace testsupport
