#include "common/testsupport.h"

#include "common/childprocesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, as does a file that can't be opened.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

QStringList ListFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes the lists comparable.
    files.sort();
    return files;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so it gets at least one try even with a timeout of
    // 0.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Lets queued Qt events run between tries, since the condition may depend on them.
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

RunningCopy::RunningCopy(const QString& sourceBinary, const QString& folder, const QString& exeName,
                         const QStringList& arguments)
    : m_strImagePath(QDir(folder).absoluteFilePath(exeName)), m_process(std::make_unique<QProcess>())
{
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so a copy left from before has to go first.
    QFile::remove(m_strImagePath);
    if (!QFile::copy(sourceBinary, m_strImagePath))
        return;
    QFile::setPermissions(m_strImagePath, QFile::permissions(sourceBinary));
    childprocesses::StartWithoutTheTestsOutput(*m_process);
    m_process->start(m_strImagePath, arguments);
    // Waiting here means that Pid() is already valid when the constructor returns after a
    // successful start.
    m_process->waitForStarted(10000);
}

RunningCopy::~RunningCopy()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

bool RunningCopy::Started() const
{
    return m_process->processId() > 0;
}

int RunningCopy::Pid() const
{
    return static_cast<int>(m_process->processId());
}

bool RunningCopy::IsRunning() const
{
    // A process killed from outside stays a zombie until QProcess notices; /proc tells the truth.
    QFile status(QStringLiteral("/proc/%1/stat").arg(Pid()));
    if (Pid() <= 0 || !status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = status.readAll();
    // The state letter follows the program name in parentheses, and the name may itself contain
    // one, hence the last. In "42 (my app) S 1" the parenthesis is at 10 and the state at 12.
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

bool RunningCopy::WaitForExit(int timeoutMs, int* exitCode)
{
    if (!m_process->waitForFinished(timeoutMs))
        return false;
    // A crash or kill has no meaningful exit code and is reported as -1.
    if (exitCode != nullptr)
        *exitCode = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    return true;
}

QString SleeperBinary()
{
    return QStringLiteral(TALVO_SLEEPER_PATH);
}

QString UpdaterBinary()
{
    return QStringLiteral(TALVO_UPDATER_PATH);
}

namespace {

bool MakeZipAt(const QString& path, const std::vector<ZipEntry>& entries);

} // namespace

// Made in the temporary folder and copied into place: libzip takes names in the code page here
// and as UTF-8 on Windows, Qt's file calls any name.
bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QTemporaryDir scratch;
    const QString made = scratch.path() + QStringLiteral("/archive.zip");
    QFile::remove(path);
    // The copy is made only from an archive that was written completely; the scratch folder and
    // the original in it go away on return.
    return MakeZipAt(made, entries) && QFile::copy(made, path);
}

namespace {

bool MakeZipAt(const QString& path, const std::vector<ZipEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.strName.toUtf8();
        zip_int64_t index = -1;
        // A folder entry has no data, so content is ignored for it.
        if (name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy when the archive is written or discarded; it keeps no
            // buffer of an empty entry, so an empty entry gets none.
            void* copy = nullptr;
            if (!entry.content.isEmpty()) {
                copy = std::malloc(static_cast<size_t>(entry.content.size()));
                std::memcpy(copy, entry.content.constData(), static_cast<size_t>(entry.content.size()));
            }
            // The last argument hands the copy over to libzip, and is false when there is none to
            // free.
            zip_source_t* source =
                zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(entry.content.size()), copy != nullptr);
            index = source != nullptr ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
            // A successful add passes the source to the archive; after a failed one it still
            // belongs to this function.
            if (index < 0 && source != nullptr)
                zip_source_free(source);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        // Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81a4 and is
        // stored as 0x81a40000.
        if (entry.nUnixMode != 0)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(entry.nUnixMode) << 16);
    }
    if (!ok) {
        // Drops the archive without writing it, along with the sources already added.
        zip_discard(archive);
        return false;
    }
    // libzip writes the file only on closing, so write errors show up here.
    return zip_close(archive) == 0;
}

} // namespace

bool ForgeDeclaredSize(QByteArray* zip, const QByteArray& name, quint32 size)
{
    struct Header
    {
        QByteArray signature;
        int nameLengthAt;
        int nameAt;
        int sizeAt;
    };
    const Header headers[] = {{QByteArray("PK\x03\x04", 4), 26, 30, 22}, {QByteArray("PK\x01\x02", 4), 28, 46, 24}};
    int patched = 0;
    for (const Header& header : headers) {
        for (int at = zip->indexOf(header.signature); at >= 0; at = zip->indexOf(header.signature, at + 1)) {
            const auto byteAt = [&](int offset) { return static_cast<quint8>(zip->at(at + offset)); };
            const int nameLength = byteAt(header.nameLengthAt) | byteAt(header.nameLengthAt + 1) << 8;
            if (zip->mid(at + header.nameAt, nameLength) != name)
                continue;
            for (int i = 0; i < 4; ++i)
                (*zip)[at + header.sizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xff);
            ++patched;
        }
    }
    return patched == 2;
}

} // namespace testsupport
