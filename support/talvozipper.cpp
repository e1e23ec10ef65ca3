#include "support/talvozipper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <memory>
#include <vector>

namespace {

constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kSymlinkType = 0120000;
constexpr qint64 kCopyChunk = 256 * 1024;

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
    zip_uint32_t nUnixMode = 0; // 0 when the archiver stored no Unix mode
};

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

bool PlanEntry(zip_t* archive, zip_uint64_t index, EntryPlan* plan)
{
    const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (stored == nullptr)
        return false;
    const QString name = QString::fromUtf8(stored);
    plan->nIndex = index;
    plan->bDirectory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    if (!ConfineEntryName(name, &plan->strRelativePath))
        return false;
    if (plan->strRelativePath.isEmpty())
        return plan->bDirectory;

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const zip_uint32_t mode = attributes >> 16;
        if ((mode & kTypeMask) == kSymlinkType)
            return false;
        plan->nUnixMode = mode & 0777;
    }
    return true;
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

class Extraction
{
public:
    Extraction(zip_t* archive, const QString& canonicalDest)
        : m_pArchive(archive), m_strDest(canonicalDest)
    {
    }

    int Run(const std::vector<EntryPlan>& plans)
    {
        for (const EntryPlan& plan : plans) {
            if (plan.strRelativePath.isEmpty())
                continue;
            const int result = plan.bDirectory ? MakeFolder(plan.strRelativePath) : WriteFile(plan);
            if (result != CTalvoZipper::Ok)
                return result;
        }
        return CTalvoZipper::Ok;
    }

private:
    // A folder that exists already may be a link planted by an earlier step; what counts is
    // where it really leads.
    bool InsideDestination(const QString& path) const
    {
        const QString real = QFileInfo(path).canonicalFilePath();
        return !real.isEmpty() && (real == m_strDest || real.startsWith(m_strDest + QLatin1Char('/')));
    }

    int MakeFolder(const QString& relativePath) const
    {
        const QString path = m_strDest + QLatin1Char('/') + relativePath;
        // New folders are made only below a real folder of the destination: the deepest part
        // that exists already may be a link planted there, leading elsewhere.
        QString existing = path;
        while (existing.size() > m_strDest.size() && !QFileInfo::exists(existing))
            existing = existing.left(existing.lastIndexOf(QLatin1Char('/')));
        if (!InsideDestination(existing))
            return CTalvoZipper::UnsafeEntry;
        if (!QDir().mkpath(path))
            return CTalvoZipper::WriteFailed;
        return InsideDestination(path) ? CTalvoZipper::Ok : CTalvoZipper::UnsafeEntry;
    }

    int WriteFile(const EntryPlan& plan) const
    {
        const int slash = plan.strRelativePath.lastIndexOf(QLatin1Char('/'));
        if (slash > 0) {
            const int folderResult = MakeFolder(plan.strRelativePath.left(slash));
            if (folderResult != CTalvoZipper::Ok)
                return folderResult;
        }
        const QString target = m_strDest + QLatin1Char('/') + plan.strRelativePath;
        const QFileInfo existing(target);
        if (existing.isSymLink())
            QFile::remove(target);
        else if (existing.isDir())
            return CTalvoZipper::WriteFailed;

        const int result = CopyEntryTo(plan.nIndex, target);
        if (result == CTalvoZipper::Ok && plan.nUnixMode != 0)
            QFile::setPermissions(target, PermissionsFromMode(plan.nUnixMode));
        return result;
    }

    int CopyEntryTo(zip_uint64_t index, const QString& target) const
    {
        zip_file_t* entry = zip_fopen_index(m_pArchive, index, 0);
        if (entry == nullptr)
            return CTalvoZipper::CorruptEntry;
        QSaveFile out(target);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(entry);
            return CTalvoZipper::WriteFailed;
        }
        std::vector<char> buffer(static_cast<size_t>(kCopyChunk));
        int result = CTalvoZipper::Ok;
        for (;;) {
            const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
            if (got < 0) {
                result = CTalvoZipper::CorruptEntry;
                break;
            }
            if (got == 0)
                break;
            if (out.write(buffer.data(), got) != got) {
                result = CTalvoZipper::WriteFailed;
                break;
            }
        }
        if (zip_fclose(entry) != 0 && result == CTalvoZipper::Ok)
            result = CTalvoZipper::CorruptEntry;
        if (result != CTalvoZipper::Ok) {
            out.cancelWriting();
            return result;
        }
        return out.commit() ? CTalvoZipper::Ok : CTalvoZipper::WriteFailed;
    }

    zip_t* m_pArchive;
    QString m_strDest;
};

} // namespace

int CTalvoZipper::UnCompressZipFile(const char* zipPath, const char* targetDir)
{
    if (zipPath == nullptr)
        return CannotOpenArchive;
    int error = 0;
    ArchivePtr archive(zip_open(zipPath, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return CannotOpenArchive;

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return CannotOpenArchive;
    std::vector<EntryPlan> plans(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i)
        if (!PlanEntry(archive.get(), static_cast<zip_uint64_t>(i), &plans[static_cast<size_t>(i)]))
            return UnsafeEntry;

    const QString dest = targetDir != nullptr ? QString::fromLocal8Bit(targetDir) : QDir::currentPath();
    const QString canonicalDest = QFileInfo(dest).canonicalFilePath();
    if (canonicalDest.isEmpty() || !QFileInfo(canonicalDest).isDir())
        return BadDestination;
    return Extraction(archive.get(), canonicalDest).Run(plans);
}
