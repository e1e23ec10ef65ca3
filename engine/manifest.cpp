#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "engine/reservednames.h"

#include "platform/privateprofile.h"

#include <QDir>
#include <QRegularExpression>

using pathutil::Local;

namespace {

// The manifest path handed to the reader: native separators, local 8-bit text.
QByteArray ManifestPath(const QString& folder, const char* fileName)
{
    return Local(QDir::toNativeSeparators(folder + QLatin1Char('/') + QLatin1String(fileName)));
}

// A manifest text that is appended to one of our folders must not lead out of it: walking its
// parts (a slash or a backslash separates them) may never climb above the folder, and no part
// may name a drive or a stream.
bool StaysInsideItsFolder(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    int depth = 0;
    for (const QString& part : path.split(separators)) {
        if (part.contains(QLatin1Char(':')))
            return false;
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        depth += part == QLatin1String("..") ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

bool StartsWithSeparator(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'));
}

// The install path as it is appended: without its first character when it holds a ".".
QString EffectiveInstallPath(const QString& installpath)
{
    return installpath.contains(QLatin1Char('.')) ? installpath.mid(1) : installpath;
}

// Every part of a path (slashes and backslashes separate them) is a name the publisher could
// have published; skipFirstDot lets a leading "." part stand for the version folder itself.
bool PartsArePortableNames(const QString& path, bool skipFirstDot)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).isEmpty() || (skipFirstDot && i == 0 && parts.at(i) == QLatin1String(".")))
            continue;
        if (!reservednames::IsPortableName(parts.at(i)))
            return false;
    }
    return true;
}

// An install path is relative to the new version folder. The written form may begin with "./"
// (its "." is dropped when appended); a separator left in front after that, as in "/etc" or
// ".//server/share", names a place of its own. Both the written and the appended form hold
// only portable names: ".." or "x./..." would name other places than they seem to.
bool InstallPathIsConfined(const QString& installpath)
{
    const QString effective = EffectiveInstallPath(installpath);
    if (StartsWithSeparator(installpath) || (StartsWithSeparator(effective) && StartsWithSeparator(effective.mid(1))))
        return false;
    return StaysInsideItsFolder(effective) && PartsArePortableNames(installpath, true) &&
           PartsArePortableNames(effective, false);
}

// A name is a key, and cut at ".zip" it names a package folder beside the client.
bool NameIsConfined(const QString& name)
{
    const int zip = name.lastIndexOf(QLatin1String(".zip"));
    return !StartsWithSeparator(name) && StaysInsideItsFolder(name) &&
           (zip < 0 || StaysInsideItsFolder(name.left(zip))) && PartsArePortableNames(name, false) &&
           (zip <= 0 || PartsArePortableNames(name.left(zip), false));
}

bool UrlFileNameIsPlain(const QString& url)
{
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    return fileName != QLatin1String(".") && fileName != QLatin1String("..") &&
           !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QLatin1Char(':'));
}

int SectionCountWithPrefix(const CIniReader& reader, const QString& prefix)
{
    const QRegularExpression numbered(QStringLiteral("^%1\\.\\d+$").arg(QRegularExpression::escape(prefix)),
                                      QRegularExpression::CaseInsensitiveOption);
    int count = 0;
    for (const QString& name : reader.SectionNames())
        if (numbered.match(name).hasMatch())
            ++count;
    return count;
}

FileEntry* EntryFromSection(const CIniReader& reader, const QString& section)
{
    auto* entry = new FileEntry;
    entry->name = reader.Value(section, QStringLiteral("name"));
    entry->url = reader.Value(section, QStringLiteral("url"));
    entry->md5 = reader.Value(section, QStringLiteral("MD5"));
    entry->size = reader.Value(section, QStringLiteral("size")).toLongLong();
    entry->installpath = reader.Value(section, QStringLiteral("installpath"));
    entry->installmethod = reader.Value(section, QStringLiteral("installmethod")).toInt();
    entry->version = reader.Value(section, QStringLiteral("version"));
    entry->sha256 = reader.Value(section, QStringLiteral("sha256"));
    return entry;
}

} // namespace

int CTalvoUpdateImp::GetUpdateFiles()
{
    const QByteArray serverManifest = m_selfUpdatePending ? ManifestPath(m_strRunDir, "selfupdate.ini")
                                                          : ManifestPath(m_strRunDir, "productNew.ini");
    const QByteArray localManifest = m_selfUpdatePending ? ManifestPath(m_strWorkDir, "selfupdate.ini")
                                                         : ManifestPath(m_strClientDir, "productNew.ini");
    m_totalDownloadSize = 0;
    ClearEntries();

    // Also the updater's manifest, which the self-update check has only looked at for its
    // version: nothing it lists is fetched or started unless it is signed.
    if (!ServerManifestIsTrusted(QString::fromLocal8Bit(serverManifest), "GetUpdateFiles",
                                 m_selfUpdatePending ? releaseinfo::Kind::Updater : ProductManifestKind()))
        return -1;
    if (ReadFileInfo(serverManifest.constData(), "file", m_serverEntries) != 1)
        return -1;
    if (!ManifestEntriesAreConfined(m_serverEntries) || (m_selfUpdatePending && !NamesAUsableUpdater())) {
        ClearEntries();
        return -1;
    }
    ReadFileInfo(localManifest.constData(), "file", m_localEntries);
    CompareFileList(m_localEntries, m_serverEntries, m_updateFiles);

    Trace(4, "Total download size: %lld", static_cast<long long>(m_totalDownloadSize));
    emit SIGNAL_GETUPDATEFILES();
    return 0;
}

// Names, install paths and the file names of download addresses become paths in the run folder
// and the new version; one that climbs out of its folder makes the whole manifest invalid.
bool CTalvoUpdateImp::ManifestEntriesAreConfined(const std::vector<FileEntry*>& entries) const
{
    for (const FileEntry* entry : entries) {
        const char* field = nullptr;
        if (!NameIsConfined(entry->name))
            field = "name";
        else if (!InstallPathIsConfined(entry->installpath))
            field = "installpath";
        else if (!UrlFileNameIsPlain(entry->url))
            field = "url";
        if (field != nullptr) {
            Trace(1, "<error>GetUpdateFiles manifest entry [%s] has a %s that leaves its folder, manifest refused",
                  Local(entry->name).constData(), field);
            return false;
        }
    }
    return true;
}

// The first entry of the updater's manifest is copied over the running updater and started.
bool CTalvoUpdateImp::NamesAUsableUpdater() const
{
    const QString name = m_serverEntries.empty() ? QString() : m_serverEntries.front()->name;
    if (reservednames::IsUsableUpdaterName(name))
        return true;
    Trace(1, "<error>GetUpdateFiles the updater manifest names [%s], not RUZuroRuzaza.exe, manifest refused",
          Local(name).constData());
    return false;
}

int CTalvoUpdateImp::ReadFileInfo(const char* manifestPath, const char* sectionPrefix,
                                  std::vector<FileEntry*>& entries)
{
    CIniReader reader;
    reader.Load(QString::fromLocal8Bit(manifestPath));
    const QString countText = reader.Value(QStringLiteral("files"), QStringLiteral("count"));
    bool isNumber = false;
    const int count = countText.toInt(&isNumber);
    if (countText.isEmpty() || (isNumber && count == 0))
        return -1;
    if (!isNumber || count < 0) {
        Trace(1, "<error>ReadFileInfo [%s] has no file count but [%s]", manifestPath, Local(countText).constData());
        return -1;
    }
    const QString prefix = QString::fromLocal8Bit(sectionPrefix);
    // A count beyond the sections present would only produce empty entries; a broken or
    // hostile count must not make the reader allocate or loop without bound.
    const int present = SectionCountWithPrefix(reader, prefix);
    if (count > present) {
        Trace(1, "<error>ReadFileInfo [%s] announces %d files but holds %d sections", manifestPath, count, present);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const int number = m_updateMode ? i + 1 : count - i;
        FileEntry* entry = EntryFromSection(reader, QStringLiteral("%1.%2").arg(prefix).arg(number));
        entries.push_back(entry);
        Trace(4, "<debug>Read file info,[%s] [%s] [%s] [%lld] [%s] [%d]", Local(entry->name).constData(),
              Local(entry->url).constData(), Local(entry->md5).constData(), static_cast<long long>(entry->size),
              Local(entry->installpath).constData(), entry->installmethod);
    }
    return 1;
}

FileEntry* CTalvoUpdateImp::ReadFileEntry(const char* sectionName, const char* manifestPath)
{
    CIniReader reader;
    reader.Load(QString::fromLocal8Bit(manifestPath));
    return EntryFromSection(reader, QString::fromLocal8Bit(sectionName));
}

int CTalvoUpdateImp::CompareFileList(std::vector<FileEntry*>& localEntries, std::vector<FileEntry*>& serverEntries,
                                     std::vector<FileEntry*>& downloadList)
{
    m_totalDownloadSize = 0;
    for (FileEntry* server : serverEntries) {
        Trace(4, "<debug>Find the file:[%s] on server.", Local(server->name).constData());
        const FileEntry* local = nullptr;
        for (const FileEntry* candidate : localEntries)
            if (candidate->name == server->name) {
                local = candidate;
                break;
            }
        downloadList.push_back(server);
        m_totalDownloadSize += server->size;
        if (local == nullptr) {
            Trace(4, "Compare Not find file:[%s], update it", Local(server->name).constData());
            continue;
        }
        Trace(4, "Compare File:[%s], local version:[%s], server version:[%s]", Local(server->name).constData(),
              Local(local->version).constData(), Local(server->version).constData());
        if (local->version != server->version) {
            Trace(4, "<debug> File:[%s] Need update.", Local(server->name).constData());
            m_changedFiles.emplace(Local(server->name).toStdString(), server);
        } else if (m_updateMode) {
            const int zip = server->name.lastIndexOf(QLatin1String(".zip"));
            if (zip >= 0)
                server->name.truncate(zip);
            m_unchangedFiles.emplace(Local(server->name).toStdString(), server);
        }
    }
    return 1;
}
