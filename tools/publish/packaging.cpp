/*
 * Builds zip archives with libzip in two stages: the source is first walked into a flat list of
 * items, then the list is sorted and written entry by entry. Problems found while walking leave
 * the target untouched. libzip reads the file contents when the archive is closed, so the sources
 * must stay in place until Write returns. Failures travel up as false with a reason, and a failed
 * write removes the target.
 */
#include "packaging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace packaging {

namespace {

// 1980-01-01 00:00:00, the first moment a zip time stamp can hold, in DOS form.
constexpr zip_uint16_t kDosTime = 0;
// Years since 1980 sit from bit 9 up, the month from bit 5, the day in the low five bits: 0, 1 and
// 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kFolderMode = 040755;
constexpr zip_uint32_t kProgramMode = 0100755;
constexpr zip_uint32_t kFileMode = 0100644;

struct Item
{
    QString storedName; // "plugins/", "plugins/quote.dll"
    QString sourcePath; // empty for folders
    bool executable = false;
};

bool Collect(const QString& source, const QString& storedName, std::vector<Item>* items, QString* reason)
{
    const QFileInfo info(source);
    // Asked first, because isFile and isDir answer for what a link points to.
    if (info.isSymLink()) {
        *reason = QStringLiteral("%1 is a link; links are not packaged").arg(source);
        return false;
    }
    if (info.isFile()) {
        items->push_back({storedName, source, info.isExecutable()});
        return true;
    }
    if (!info.isDir()) {
        *reason = QStringLiteral("%1 is neither a file nor a folder").arg(source);
        return false;
    }
    // The folder gets an entry of its own, so an empty one survives packing.
    items->push_back({storedName + QLatin1Char('/'), QString(), false});
    const QStringList children =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& child : children)
        if (!Collect(source + QLatin1Char('/') + child, storedName + QLatin1Char('/') + child, items, reason))
            return false;
    return true;
}

bool AddItem(zip_t* archive, const Item& item, QString* reason)
{
    const QByteArray name = item.storedName.toUtf8();
    zip_int64_t index = -1;
    if (item.sourcePath.isEmpty()) {
        index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* data = zip_source_file_create(QFile::encodeName(item.sourcePath).constData(), 0, -1, &error);
        zip_error_fini(&error);
        if (data != nullptr) {
            // A successful add hands the source over to the archive; after a failed one it is
            // still ours to free.
            index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(data);
        }
    }
    const zip_uint32_t mode = item.sourcePath.isEmpty() ? kFolderMode : item.executable ? kProgramMode : kFileMode;
    // The Unix mode belongs in the upper 16 bits of the attributes: 0100644 becomes 0x81A40000.
    if (index < 0 || zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
        (!item.sourcePath.isEmpty() &&
         zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0)) {
        *reason = QStringLiteral("cannot pack %1: %2").arg(item.storedName, QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    return true;
}

bool Write(std::vector<Item> items, const QString& target, QString* reason)
{
    // Sorting by UTF-8 bytes does not depend on locale or listing order, and puts "plugins/"
    // before "plugins/quote.dll".
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.storedName.toUtf8() < b.storedName.toUtf8(); });
    // ZIP_EXCL refuses an existing file, so a leftover has to go first.
    QFile::remove(target);
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_EXCL, &errorCode);
    if (archive == nullptr) {
        *reason = QStringLiteral("cannot create %1 (libzip error %2)").arg(target).arg(errorCode);
        return false;
    }
    for (const Item& item : items)
        if (!AddItem(archive, item, reason)) {
            zip_discard(archive);
            QFile::remove(target);
            return false;
        }
    // Reading and compressing happen here, so an unreadable source may show up only now; a failed
    // close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        *reason = QStringLiteral("cannot write %1: %2").arg(target, QString::fromUtf8(zip_strerror(archive)));
        zip_discard(archive);
        QFile::remove(target);
        return false;
    }
    return true;
}

} // namespace

bool PackEntry(const QString& source, const QString& target, QString* reason)
{
    std::vector<Item> items;
    // The name stored is the last part of source, so source must not end in a slash.
    return Collect(source, QFileInfo(source).fileName(), &items, reason) && Write(std::move(items), target, reason);
}

bool PackFile(const QString& source, const QString& storedName, const QString& target, QString* reason)
{
    const QFileInfo info(source);
    if (!info.isFile() || info.isSymLink()) {
        *reason = QStringLiteral("%1 is no file").arg(source);
        return false;
    }
    // Marked executable whatever the file's own permission says, so the mode does not depend on
    // the machine that publishes.
    return Write({{storedName, source, true}}, target, reason);
}

} // namespace packaging
