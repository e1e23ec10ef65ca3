#include "support/talvozipper.h"

#include "platform/drives.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/writeback.h"
#include "support/wholeentry.h"
#include "support/ziparchivesource.h"
#include "support/zipentrydata.h"
#include "support/zipentryname.h"
#include "support/zipmethods.h"
#include "support/zipwritten.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kSymlinkType = 0120000;
// Most entries of a package reach the disk in one write.
constexpr zip_uint64_t kCopyChunk = 1024 * 1024;
// Threads pay off from a few files and a few megabytes each; more than four gain little
// against the disk and the other work of the machine.
constexpr int kMaxWorkers = 4;
constexpr zip_uint64_t kFilesPerWorker = 8;
constexpr zip_uint64_t kBytesPerWorker = 2 * 1024 * 1024;

struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryPlan
{
    zip_uint64_t nIndex = 0;
    QString strRelativePath;
    bool bDirectory = false;
    zip_uint32_t nUnixMode = 0;     // 0 when the archiver stored no Unix mode
    ZipEntryData declared;
};

// What one unpacking thread keeps from entry to entry.
struct EntryBuffers
{
    std::vector<char> copy; // a streamed entry's pieces
    CWholeEntryInflater inflater;
};

// "entry[name]" for the reasons of failures.
QString EntryText(const QString& name)
{
    return QStringLiteral("entry[%1]").arg(name);
}

QString EntryText(const EntryPlan& plan)
{
    return EntryText(plan.strRelativePath);
}

// Turns a stored entry name into a path below the destination; false when the name could leave
// it. Backslashes count as separators, as Windows archivers write them. An empty result names
// the destination itself.
bool ConfineEntryName(const QString& storedName, QString* relativePath)
{
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return false;
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
        if (part != QLatin1String("."))
            kept << part;
    }
    *relativePath = kept.join(QLatin1Char('/'));
    return true;
}

int PlanEntry(zip_t* archive, zip_uint64_t index, EntryPlan* plan, QString* reason)
{
    QString name;
    if (!zipentryname::Read(archive, index, &name)) {
        *reason = EntryText(zipentryname::Escaped(archive, index)) +
                  QStringLiteral(": its name is no valid text in its encoding");
        return CTalvoZipper::CorruptEntry;
    }
    plan->nIndex = index;
    plan->bDirectory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    *reason = EntryText(name) + QStringLiteral(": its path leaves the destination");
    if (!ConfineEntryName(name, &plan->strRelativePath))
        return CTalvoZipper::UnsafeEntry;
    if (plan->strRelativePath.isEmpty())
        return plan->bDirectory ? CTalvoZipper::Ok : CTalvoZipper::UnsafeEntry;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        *reason = EntryText(name) + QStringLiteral(": no size in the central directory");
        return CTalvoZipper::CorruptEntry;
    }
    plan->declared.nSize = stat.size;
    plan->declared.bCrcKnown = (stat.valid & ZIP_STAT_CRC) != 0;
    plan->declared.nCrc = stat.crc;
    plan->declared.nMethod = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 ? stat.comp_method : ZIP_CM_STORE;
    plan->declared.bCompressedSizeKnown = (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
    plan->declared.nCompressedSize = stat.comp_size;
    const QString unsupported = plan->bDirectory ? QString() : zipmethods::Unsupported(stat);
    if (!unsupported.isEmpty()) {
        *reason = EntryText(name) + QStringLiteral(": unsupported ") + unsupported;
        return CTalvoZipper::UnsupportedEntry;
    }

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const zip_uint32_t mode = attributes >> 16;
        if ((mode & kTypeMask) == kSymlinkType) {
            *reason = EntryText(name) + QStringLiteral(": a symbolic link");
            return CTalvoZipper::UnsafeEntry;
        }
        plan->nUnixMode = mode & 0777;
    }
    reason->clear();
    return CTalvoZipper::Ok;
}

// The sum of the declared sizes; a sum beyond 64 bits stays at the largest value, which no
// drive has free.
zip_uint64_t TotalDeclaredSize(const std::vector<EntryPlan>& plans)
{
    zip_uint64_t total = 0;
    for (const EntryPlan& plan : plans) {
        if (plan.declared.nSize > std::numeric_limits<zip_uint64_t>::max() - total)
            return std::numeric_limits<zip_uint64_t>::max();
        total += plan.declared.nSize;
    }
    return total;
}

QFileDevice::Permissions PermissionsFromMode(zip_uint32_t mode)
{
    QFileDevice::Permissions perms;
    const std::pair<zip_uint32_t, QFileDevice::Permissions> bits[] = {
        {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup},
        {0010, QFileDevice::ExeGroup},
        {0004, QFileDevice::ReadOther},
        {0002, QFileDevice::WriteOther},
        {0001, QFileDevice::ExeOther},
    };
    for (const auto& bit : bits)
        if ((mode & bit.first) != 0)
            perms |= bit.second;
    return perms;
}

// The files to write, in archive order. A name stored twice is written once, from its last
// entry, as writing the entries one after the other would leave it.
std::vector<const EntryPlan*> FilesToWrite(const std::vector<EntryPlan>& plans)
{
    std::map<QString, size_t> lastEntryOfName;
    for (size_t i = 0; i < plans.size(); ++i)
        if (!plans[i].bDirectory)
            lastEntryOfName[plans[i].strRelativePath] = i;
    std::vector<const EntryPlan*> files;
    for (size_t i = 0; i < plans.size(); ++i)
        if (!plans[i].bDirectory && lastEntryOfName[plans[i].strRelativePath] == i)
            files.push_back(&plans[i]);
    return files;
}

int WorkerCount(const std::vector<const EntryPlan*>& files, zip_uint64_t totalBytes)
{
    const zip_uint64_t byFiles = files.size() / kFilesPerWorker;
    const zip_uint64_t byBytes = totalBytes / kBytesPerWorker;
    const zip_uint64_t cores = static_cast<zip_uint64_t>(std::max(1, QThread::idealThreadCount()));
    const zip_uint64_t workers = std::min({byFiles, byBytes, cores, static_cast<zip_uint64_t>(kMaxWorkers)});
    return static_cast<int>(std::max<zip_uint64_t>(1, workers));
}

// The first failure by archive order among the entries tried; later entries are not started
// once one has failed.
class FailureRecord
{
public:
    void Note(zip_uint64_t index, int result, const QString& reason)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nResult == CTalvoZipper::Ok || index < m_nIndex) {
            m_nIndex = index;
            m_nResult = result;
            m_strReason = reason;
        }
        m_bFailed = true;
    }
    bool Failed() const { return m_bFailed; }
    int Result() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_nResult;
    }
    QString Reason() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_strReason;
    }

private:
    mutable std::mutex m_mutex;
    zip_uint64_t m_nIndex = 0;
    int m_nResult = CTalvoZipper::Ok;
    QString m_strReason;
    std::atomic<bool> m_bFailed{false};
};

class Extraction
{
public:
    Extraction(const CZipArchiveSource& source, zip_t* archive, const QString& canonicalDest)
        : m_source(source), m_pArchive(archive), m_strDest(canonicalDest)
    {
    }

    // A failure takes away every file and folder this extraction has put in place.
    int Run(const std::vector<EntryPlan>& plans, QString* reason)
    {
        const int result = WriteAll(plans, reason);
        if (result != CTalvoZipper::Ok)
            m_written.RemoveAll();
        return result;
    }

private:
    int WriteAll(const std::vector<EntryPlan>& plans, QString* reason)
    {
        const int folders = MakeFolders(plans, reason);
        if (folders != CTalvoZipper::Ok)
            return folders;
        const std::vector<const EntryPlan*> files = FilesToWrite(plans);
        if (files.empty())
            return CTalvoZipper::Ok;
        // Files are written in a folder of this extraction's own and then renamed to their
        // names: no name below the destination ever holds a partial file.
        QTemporaryDir partial(m_strDest + QStringLiteral("/.unzip-XXXXXX"));
        if (!partial.isValid()) {
            *reason = QStringLiteral("no folder for the partial files in the destination");
            return CTalvoZipper::WriteFailed;
        }
        m_strPartialDir = partial.path();
        return WriteFiles(files, TotalDeclaredSize(plans), reason);
    }

    // A folder that exists already may be a link planted by an earlier step; what counts is
    // where it really leads.
    bool InsideDestination(const QString& path) const
    {
        const QString real = QFileInfo(path).canonicalFilePath();
        return !real.isEmpty() && (real == m_strDest || real.startsWith(m_strDest + QLatin1Char('/')));
    }

    // Every folder entry and every folder that holds a file, before any file is written.
    int MakeFolders(const std::vector<EntryPlan>& plans, QString* reason)
    {
        std::set<QString> folders;
        for (const EntryPlan& plan : plans) {
            const int slash = plan.strRelativePath.lastIndexOf(QLatin1Char('/'));
            if (plan.bDirectory && !plan.strRelativePath.isEmpty())
                folders.insert(plan.strRelativePath);
            else if (!plan.bDirectory && slash > 0)
                folders.insert(plan.strRelativePath.left(slash));
        }
        for (const QString& folder : folders) {
            const int result = MakeFolder(folder);
            if (result != CTalvoZipper::Ok) {
                *reason = QStringLiteral("folder[%1]: ").arg(folder) +
                          (result == CTalvoZipper::UnsafeEntry ? QStringLiteral("leads out of the destination")
                                                               : QStringLiteral("cannot be made"));
                return result;
            }
        }
        return CTalvoZipper::Ok;
    }

    int MakeFolder(const QString& relativePath)
    {
        const QString path = m_strDest + QLatin1Char('/') + relativePath;
        // New folders are made only below a real folder of the destination: the deepest part
        // that exists already may be a link planted there, leading elsewhere.
        QString existing = path;
        while (existing.size() > m_strDest.size() && !QFileInfo::exists(existing))
            existing = existing.left(existing.lastIndexOf(QLatin1Char('/')));
        if (!InsideDestination(existing))
            return CTalvoZipper::UnsafeEntry;
        for (int slash = path.indexOf(QLatin1Char('/'), existing.size() + 1); existing != path;
             slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            existing = slash < 0 ? path : path.left(slash);
            platform::NoteFileChange(existing);
            if (!QDir().mkdir(existing))
                return CTalvoZipper::WriteFailed;
            m_written.AddFolder(existing);
        }
        return InsideDestination(path) ? CTalvoZipper::Ok : CTalvoZipper::UnsafeEntry;
    }

    // The calling thread and its helpers take the files one by one from a shared queue; each
    // helper reads the archive through a handle of its own.
    int WriteFiles(const std::vector<const EntryPlan*>& files, zip_uint64_t totalBytes, QString* reason)
    {
        std::atomic<size_t> next{0};
        FailureRecord failure;
        const auto drain = [&](zip_t* archive) {
            EntryBuffers buffers;
            for (size_t i = next++; i < files.size() && !failure.Failed(); i = next++) {
                QString why;
                const int result = WriteFile(archive, *files[i], &buffers, &why);
                if (result != CTalvoZipper::Ok)
                    failure.Note(files[i]->nIndex, result, EntryText(*files[i]) + QStringLiteral(": ") + why);
            }
        };
        std::vector<std::unique_ptr<QThread>> helpers;
        for (int i = 1; i < WorkerCount(files, totalBytes); ++i) {
            helpers.emplace_back(QThread::create([&] {
                int error = 0;
                const ArchivePtr own(m_source.Open(&error));
                if (own)
                    drain(own.get());
            }));
            helpers.back()->start();
        }
        drain(m_pArchive);
        for (const auto& helper : helpers)
            helper->wait();
        *reason = failure.Reason();
        return failure.Result();
    }

    int WriteFile(zip_t* archive, const EntryPlan& plan, EntryBuffers* buffers, QString* reason)
    {
        const QString target = m_strDest + QLatin1Char('/') + plan.strRelativePath;
        const QFileInfo existing(target);
        *reason = QStringLiteral("cannot be written");
        if (existing.isDir() && !existing.isSymLink()) {
            *reason = QStringLiteral("a folder holds its name");
            return CTalvoZipper::WriteFailed;
        }
        const QString partial = m_strPartialDir + QLatin1Char('/') + QString::number(plan.nIndex);
        const int written = WritePartialFile(archive, plan, partial, buffers, reason);
        if (written != CTalvoZipper::Ok) {
            platform::RemoveFile(partial);
            return written;
        }
        // What lies under the name (a file of an earlier extraction, a planted link) is
        // replaced only by a complete file.
        if ((existing.exists() || existing.isSymLink()) && !platform::RemoveFile(target)) {
            platform::RemoveFile(partial);
            return CTalvoZipper::WriteFailed;
        }
        if (!platform::RenamePath(partial, target, nullptr)) {
            platform::RemoveFile(partial);
            return CTalvoZipper::WriteFailed;
        }
        m_written.AddFile(target);
        reason->clear();
        return CTalvoZipper::Ok;
    }

    int WritePartialFile(zip_t* archive, const EntryPlan& plan, const QString& path, EntryBuffers* buffers,
                         QString* reason) const
    {
        QFile out(path);
        platform::NoteFileChange(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return CTalvoZipper::WriteFailed;
        const bool whole = CWholeEntryInflater::Suits(plan.declared) && buffers->inflater.Ready();
        int result = whole ? buffers->inflater.Unpack(archive, plan.nIndex, plan.declared, &out, reason)
                           : StreamEntry(archive, plan, &out, &buffers->copy, reason);
        if (result == CTalvoZipper::Ok && plan.nUnixMode != 0 &&
            !out.setPermissions(PermissionsFromMode(plan.nUnixMode)))
            result = CTalvoZipper::WriteFailed;
        if (result == CTalvoZipper::Ok)
            platform::StartWriteback(out);
        out.close();
        if (result == CTalvoZipper::Ok && out.error() != QFileDevice::NoError)
            result = CTalvoZipper::WriteFailed;
        return result;
    }

    static int StreamEntry(zip_t* archive, const EntryPlan& plan, QFile* out, std::vector<char>* buffer,
                           QString* reason)
    {
        zip_file_t* entry = zip_fopen_index(archive, plan.nIndex, 0);
        if (entry == nullptr) {
            *reason = QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
            return CTalvoZipper::CorruptEntry;
        }
        int result = CopyEntryData(entry, plan, out, buffer, reason);
        if (zip_fclose(entry) != 0 && result == CTalvoZipper::Ok)
            result = CTalvoZipper::CorruptEntry;
        return result;
    }

    // Copies the entry's data, never more than the size the central directory declares, and
    // checks it against that size and CRC as it goes: data that runs longer or shorter or
    // has another CRC is corrupt, whatever the local header says.
    static int CopyEntryData(zip_file_t* entry, const EntryPlan& plan, QFile* out, std::vector<char>* buffer,
                             QString* reason)
    {
        if (buffer->empty())
            buffer->resize(static_cast<size_t>(kCopyChunk));
        const zip_uint64_t declared = plan.declared.nSize;
        zip_uint64_t copied = 0;
        uLong crc = crc32(0L, Z_NULL, 0);
        for (;;) {
            // One byte past the declared size tells an entry that runs longer.
            const zip_uint64_t left = declared - copied;
            const zip_uint64_t want = left < buffer->size() ? left + 1 : buffer->size();
            const zip_int64_t got = zip_fread(entry, buffer->data(), want);
            if (got < 0) {
                *reason = QString::fromUtf8(zip_file_strerror(entry));
                return CTalvoZipper::CorruptEntry;
            }
            if (got == 0)
                break;
            if (static_cast<zip_uint64_t>(got) > left) {
                *reason = zipentrydata::LongerThanDeclared(plan.declared);
                return CTalvoZipper::CorruptEntry;
            }
            copied += static_cast<zip_uint64_t>(got);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer->data()), static_cast<uInt>(got));
            if (out->write(buffer->data(), got) != got)
                return CTalvoZipper::WriteFailed;
        }
        return zipentrydata::Check(plan.declared, copied, static_cast<zip_uint32_t>(crc), reason);
    }

    const CZipArchiveSource& m_source;
    zip_t* m_pArchive;
    QString m_strDest;
    QString m_strPartialDir;
    CZipWritten m_written;
};

} // namespace

int CTalvoZipper::UnCompressZipFile(const char* zipPath, const char* targetDir)
{
    m_strFailure.clear();
    const int result = Extract(zipPath, targetDir);
    if (result != Ok && m_strFailure.isEmpty())
        m_strFailure = QStringLiteral("result %1").arg(result);
    return result;
}

// Archives are opened without libzip's strict consistency check, which refuses the archives of
// streaming writers (local headers with zero CRC and sizes, then a data descriptor) that every
// other reader takes; each entry's data is checked against the central directory instead.
int CTalvoZipper::Extract(const char* zipPath, const char* targetDir)
{
    if (zipPath == nullptr)
        return CannotOpenArchive;
    // The helpers open the same archive through handles of their own.
    const CZipArchiveSource source(QString::fromLocal8Bit(zipPath), platform::ArchiveFileName(QByteArray(zipPath)));
    int error = 0;
    ArchivePtr archive(source.Open(&error));
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        m_strFailure = QStringLiteral("the archive cannot be opened: ") + QString::fromUtf8(zip_error_strerror(&why));
        zip_error_fini(&why);
        return CannotOpenArchive;
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return CannotOpenArchive;
    std::vector<EntryPlan> plans(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const int planned =
            PlanEntry(archive.get(), static_cast<zip_uint64_t>(i), &plans[static_cast<size_t>(i)], &m_strFailure);
        if (planned != Ok)
            return planned;
    }

    const QString dest = targetDir != nullptr ? QString::fromLocal8Bit(targetDir) : QDir::currentPath();
    const QString canonicalDest = QFileInfo(dest).canonicalFilePath();
    if (canonicalDest.isEmpty() || !QFileInfo(canonicalDest).isDir()) {
        m_strFailure = QStringLiteral("the destination is no folder");
        return BadDestination;
    }
    // A drive whose free space cannot be read is tried: a full disk still fails the write.
    quint64 freeBytes = 0;
    if (platform::DriveFreeBytes(canonicalDest, &freeBytes) && TotalDeclaredSize(plans) > freeBytes) {
        m_strFailure = QStringLiteral("%1 bytes to write, %2 free").arg(TotalDeclaredSize(plans)).arg(freeBytes);
        return NotEnoughSpace;
    }

    platform::IgnoreFileSizeLimitSignal();
    return Extraction(source, archive.get(), canonicalDest).Run(plans, &m_strFailure);
}
