#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/manifestsignature.h"
#include "engine/pathutil.h"
#include "engine/reservednames.h"
#include "platform/filechanges.h"
#include "platform/files.h"
#include "platform/privateprofile.h"
#include "support/talvolog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using pathutil::Local;
using releaseinfo::Kind;

namespace {

// The user's text for a failed manifest download; empty for codes without one.
QString DownloadFailureText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("url失效,");
    case 3: return QStringLiteral("获取IP失败,");
    case 4: return QStringLiteral("因未成功与服务器连接，");
    case 5: return QStringLiteral("发送http请求失败,");
    case 6: return QStringLiteral("select初始化失败,");
    case 7: return QStringLiteral("目标文件打开失败,");
    case 8: return QStringLiteral("接收数据超时,疑似网络断开,");
    default: return QString();
    }
}

QString FilesValue(const QString& manifestPath, const char* key)
{
    CIniReader manifest;
    manifest.Load(manifestPath);
    return manifest.Value(QStringLiteral("files"), QLatin1String(key));
}

// The release notes: everything after the line that opens the last "[updateinfo]" block, up to
// the signature section that closes a signed manifest.
QString UpdateInfoText(const QString& manifestPath)
{
    QFile file(manifestPath);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray signedPart = manifestsignature::SignedPart(content);
    QString text = QString::fromUtf8(signedPart);
    if (signedPart.size() != content.size())
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
    const int tag = text.lastIndexOf(QLatin1String("[updateinfo]"));
    return tag >= 0 ? text.mid(tag + 13) : text;
}

} // namespace

std::string CTalvoUpdateImp::QueryUrl(int type) const
{
    return m_strServerAddr + "/default.aspx?Brokenid=" + m_strBrokerId + "&&type=" + std::to_string(type);
}

QByteArray CTalvoUpdateImp::AnswerPath(const QString& folder)
{
    return Local(QDir::toNativeSeparators(folder + QStringLiteral("/productNew.ini")));
}

int CTalvoUpdateImp::CheckUpdateBody()
{
    if (m_checkDone)
        return m_checkResult ? 1 : 0;
    emit SIGNAL_CHECKUPDATE_START();

    const QString localManifest = (m_updateMode ? m_strClientDir : QString()) + QStringLiteral("/productNew.ini");
    Trace(3, "CheckUpdate %s/data/Brokenid=%s&&type=0", m_strServerAddr.c_str(), m_strBrokerId.c_str());
    const QByteArray serverManifest = AnswerPath(m_strRunDir);
    // Nothing of the answer is read before it is trusted, and it is kept only then.
    const int result = m_pDownloader != nullptr
                           ? FetchManifest(*m_pDownloader, m_updateMode ? 0 : 2, m_strRunDir + QStringLiteral("/productNew.ini"),
                                           "CheckUpdate", ProductManifestKind())
                           : 1;
    if (result == kManifestRefused) {
        emit SIGNAL_INSTALL_FAIL(QString());
        return 0;
    }
    if (result != 0) {
        ReportManifestDownloadFailure(result);
        return 0;
    }

    const QString serverPath = QString::fromLocal8Bit(serverManifest);
    const QString serverVersion = FilesValue(serverPath, "version");
    if (serverVersion.isEmpty())
        return 0;
    if (!reservednames::IsUsableVersionFolderName(serverVersion)) {
        Trace(1, "<error>CheckUpdate server version [%s] is no folder name of its own, manifest refused",
              Local(serverVersion).constData());
        emit SIGNAL_INSTALL_FAIL(QString());
        return 0;
    }
    Trace(3, "CheckUpdate Server Version: %s path[%s]", Local(serverVersion).constData(), serverManifest.constData());
    m_strServerVersion = serverVersion;
    const QString localVersion = FilesValue(localManifest, "version");
    Trace(3, "CheckUpdate Local Version: %s path[%s]", Local(localVersion).constData(),
          Local(localManifest).constData());

    GetUpdateFiles();
    // The installed version's own release served again is no update: it stays as it is.
    const bool sameRelease = m_updateMode && ServesTheInstalledRelease(serverPath, serverVersion, localVersion);
    const bool hasFiles = !m_updateFiles.empty() && !sameRelease;
    const bool needed = (Local(serverVersion) != Local(localVersion) || hasFiles) && !sameRelease;

    if (m_updateMode && !m_updateInfoShown) {
        auto* updateInfo = new std::vector<QString>;
        if (hasFiles)
            updateInfo->push_back(UpdateInfoText(serverPath));
        emit SIGNAL_Display_UpdateDiles(updateInfo);
        m_updateInfoShown = true;

        // Within a run (the retry click after a failed check at start), the run goes on with the
        // folder prepared below: no second run inside it, no stop before the folder is ready.
        const bool forced = needed && FilesValue(serverPath, "couldignore") == QLatin1String("0") && !m_checkWithinRun;
        if (forced) {
            if (!PrepareVersionFolder("CreateNewFolderIfNameExisted checkupdate 1"))
                return -1;
            m_checkDone = true;
            m_checkResult = true;
            UpdateRun();
            return 1;
        }
        if (!m_forceUpdate && !m_checkWithinRun)
            return 1;
    }

    if (needed && !PrepareVersionFolder("CreateNewFolderIfNameExisted checkupdate 2"))
        return -1;
    emit SIGNAL_CHECKUPDATE_END();
    m_checkDone = true;
    m_checkResult = needed;
    return needed ? 1 : 0;
}

// The publication the installed version came from: the same version and the same release
// number (of this broker) as the installed manifest, or its very same text.
bool CTalvoUpdateImp::ServesTheInstalledRelease(const QString& serverPath, const QString& serverVersion,
                                                const QString& localVersion) const
{
    if (serverVersion != localVersion)
        return false;
    QFile file(serverPath);
    QFile localFile(m_strClientDir + QStringLiteral("/productNew.ini"));
    if (!file.open(QIODevice::ReadOnly) || !localFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray servedPart = manifestsignature::SignedPart(file.readAll());
    const releaseinfo::Release served = releaseinfo::Read(servedPart);
    const releaseinfo::Release installed = LocalRelease(Kind::Update);
    // Manifests published before release numbers: the very same text.
    const bool sameText = !servedPart.isEmpty() && servedPart == manifestsignature::SignedPart(localFile.readAll());
    const bool sameNumber = served.wellFormed && installed.number != 0 && served.number == installed.number;
    if (!sameText && !sameNumber)
        return false;
    if (sameNumber)
        Trace(3, "CheckUpdate the server offers the installed release %lld (version %s) again: no update",
              static_cast<long long>(served.number), Local(serverVersion).constData());
    else
        Trace(3, "CheckUpdate the server offers the installed manifest (version %s) again: no update",
              Local(serverVersion).constData());
    return true;
}

void CTalvoUpdateImp::ReportManifestDownloadFailure(int code)
{
    Trace(1, "<error>Get version info fail.");
    const QString text = DownloadFailureText(code);
    if (text.isEmpty())
        Trace(1, "CheckUpdate DownLoad ProductNew.ini fail");
    else
        Trace(1, "Get version info fail. reason[%d]", code);
    emit SIGNAL_INSTALL_FAIL(text);
}

// Names the folder of the new version after the server's version, moves a folder of that name
// aside and creates it.
bool CTalvoUpdateImp::PrepareVersionFolder(const char* message)
{
    QString base;
    if (m_updateMode) {
        const int slash = m_strClientDir.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            base = m_strClientDir.left(slash);
            m_strNewVersionDir = base + QLatin1Char('/') + m_strServerVersion;
        }
    } else {
        base = m_strClientDir;
        m_strNewVersionDir = m_strInstallPath + QLatin1Char('/') + m_strServerVersion;
    }
    Trace(3, "%s", message);
    // The running version's own folder is never set aside: when the server's version names it,
    // the new version goes beside it, as when the folder cannot be moved.
    const bool namesRunningFolder =
        QFileInfo(m_strNewVersionDir).canonicalFilePath() == QFileInfo(m_strClientDir).canonicalFilePath() &&
        QFileInfo::exists(m_strClientDir);
    if (namesRunningFolder || NamedByStartIni(m_strNewVersionDir) || !CreateNewFolderIfNameExisted(m_strNewVersionDir))
        m_strNewVersionDir = base + QStringLiteral("/new") + m_strServerVersion;
    m_strMadeVersionDir.clear();
    if (QFileInfo(m_strNewVersionDir).isDir())
        return true;
    if (!platform::MakeFolders(m_strNewVersionDir)) {
        Trace(1, "<error>Create tmp folder fail, error code:[%d],path[%s]", platform::LastErrorCode(),
              Local(m_strNewVersionDir).constData());
        return false;
    }
    CopyFile(m_strClientDir + QStringLiteral("/IsNewDirConstructure.ini"),
             m_strNewVersionDir + QStringLiteral("/IsNewDirConstructure.ini"));
    m_strMadeVersionDir = m_strNewVersionDir;
    return true;
}

// A run that fails before its install phase (a package not fetched or not unpacked) leaves the
// tree as it found it: the version folder it made, still holding only the layout marker, goes.
void CTalvoUpdateImp::RemoveVersionFolderMadeForNothing()
{
    if (m_strMadeVersionDir.isEmpty() || NamedByStartIni(m_strMadeVersionDir))
        return;
    const QStringList entries = QDir(m_strMadeVersionDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                     QDir::NoDotAndDotDot);
    if (entries.isEmpty() || entries == QStringList{QStringLiteral("IsNewDirConstructure.ini")})
        pathutil::RemoveTree(m_strMadeVersionDir);
    m_strMadeVersionDir.clear();
}

void CTalvoUpdateImp::QueryNeedSpaceBody(QString& strNeedSpace)
{
    const QByteArray answerPath = AnswerPath(m_strAppDir);
    Talvo_Log log(1);
    auto downloader = std::make_unique<CHTTPDownloader>(&log, &CTalvoUpdateImp::ReportDownloadProgress);
    downloader->InitSocket();
    const int result = FetchManifest(*downloader, 2, m_strAppDir + QStringLiteral("/productNew.ini"), "QueryNeedSpace",
                                     Kind::Install);
    downloader->UnInitSocket();
    if (result != 0)
        return;

    CIniReader answer;
    answer.Load(QString::fromLocal8Bit(answerPath));
    qint64 bytes = 0;
    for (const QString& fullKey : answer.FullKeyNames()) {
        if (!fullKey.contains(QLatin1String("size")))
            continue;
        const int slash = fullKey.indexOf(QLatin1Char('/'));
        bytes += answer.Value(fullKey.left(slash), fullKey.mid(slash + 1)).toLongLong();
    }
    const qint64 megabytes = (bytes / 1024 / 1024 + 10) * 3;
    strNeedSpace = QString::number(megabytes);
    emit CalNeedSpaceSignal(strNeedSpace);
}
