#pragma once

#include "engine/fileentry.h"
#include "engine/releaseinfo.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <functional>
#include <utility>
#include <vector>

class CHTTPDownloader;
class CPartialDownloads;
class CTalvoZipper;
class QProcess;
class Talvo_Log;
struct PackageDigests;
class CPackageHasher;
class CPackageUnpacker;

// The largest manifest answer read; a longer one is refused unread.
constexpr long long kManifestSizeLimit = 1024 * 1024;
// FetchManifest: the answer is not trusted (never a download result code).
constexpr int kManifestRefused = 1000;

// Window message that carries downloaded byte counts to the main window.
constexpr unsigned WM_DOWNLOADPROGRESS = 2025;

// The update engine: every path, setting, list and helper object an update or an installation
// needs. It lives in the GUI thread; its long operations run on one worker thread at a time and
// report through the signals below.
class CTalvoUpdateImp : public QObject
{
    Q_OBJECT
public:
    explicit CTalvoUpdateImp(QObject* parent = nullptr);
    ~CTalvoUpdateImp() override;

    void SetAppDir(const QString& strAppDir);
    void SetClientDir(const QString& strClientDir);
    void SetUpdateMode(bool bUpdateMode);
    void SetForceUpdate(bool bForceUpdate);
    void SetAskBeforeInstall(bool bAskBeforeInstall);
    void SetProductName(const QString& strProductName);
    // Turns the configured server address into the one the queries use (a host name replaced by
    // its address). It runs once, on the thread of the first operation (a worker), so that a
    // slow name server never holds the window.
    using AddressNormalizer = std::function<std::string(const std::string&)>;
    void SetServerAddressNormalizer(AddressNormalizer normalize);
    void SetInstallPath(const QString& strInstallPath);
    void SetInstallNow(bool bInstallNow);
    // Also creates the downloader and starts its network use.
    void SetLog(Talvo_Log* pLog);
    // The raw 32-byte public key whose signature every server manifest must carry. The engine
    // starts with the key the build was given; another key replaces it, anything that is not a
    // key is refused and changes nothing, so a key once set stays.
    bool SetReleaseKey(const QByteArray& publicKey);
    bool HasReleaseKey() const { return !m_releaseKey.isEmpty(); }

    // 1: the tree moved to the new layout and a new updater runs from it (end this process);
    // -1: the move could not mark the new tree or start the new updater; 0 otherwise.
    int InitUpdate(const std::string& strBrokerId, const std::string& strServerAddr, quintptr hMainWnd,
                   Talvo_Log* pLog);
    int InitInstall(const std::string& strBrokerId, const std::string& strServerAddr, quintptr hMainWnd);

    // Sends the byte count to the main window and returns once the GUI thread has handled it.
    static int ReportDownloadProgress(int nBytes);
    static quintptr MainWindowHandle();

    // Manifests.
    int GetUpdateFiles();
    int ReadFileInfo(const char* manifestPath, const char* sectionPrefix, std::vector<FileEntry*>& entries);
    FileEntry* ReadFileEntry(const char* sectionName, const char* manifestPath);
    int CompareFileList(std::vector<FileEntry*>& localEntries, std::vector<FileEntry*>& serverEntries,
                        std::vector<FileEntry*>& downloadList);

    // Replacing files and making room for folders.
    bool CopyFile(const QString& src, const QString& dst);
    bool CreateNewFolderIfNameExisted(const QString& path);

    // Copies, listings and the special folders of the old layout.
    int CopyFileDirectly(const QString& src, const QString& dst);
    int CopyDirectory(const QString& src, const QString& dst);
    void ListFolder(const QString& folder, std::vector<std::string>& out);
    void ListFolderRecursive(const QString& folder, std::vector<std::string>& out);
    void ListRelativePaths(const QString& folder, std::vector<QString>& out);
    int copySpecialDir();
    int deleteSpecialDir();

    // Fetching every package of the download list into the run folder.
    int DownloadFiles();

    // Unpacking the downloaded packages into the staging folder of the run folder.
    int UnZipFile();

    // Placing the staged packages into the new version and carrying the user's files over.
    int InstallStagedFiles();
    int RunProgram(const QString& path);
    bool RemoveProductConfig();
    void CopyINIFiles();
    void CopyEssentialFiles();
    void copyAllNoNeedUpdateDicFiles();

    // The installation root's records of version folders and of the old layout's leftovers.
    int RecordVersionFolder(const QString& folder);
    int WriteVersionRecord();
    bool ProcessOldFileRecords();

    // Self-update of the updater.
    // 1: the server offers another updater (m_selfUpdatePending is then set), 0: it does not,
    // -1: the run folder could not be made or the server's updater manifest not fetched.
    int CheckSelfUpdate();
    // Puts the unpacked updater in the place of the running one, starts it as a forced update and
    // ends the process (platform::EndProcess). Returns -1, with the previous updater back in
    // place and SIGNAL_INSTALL_FAIL sent, when the new one could not be put in place or started;
    // 0 only when a test's end function returned.
    int FinishSelfUpdate();

    // Shortcuts, uninstall registration and auxiliary programs.
    // The root's launcher, the desktop shortcut, the rollback and uninstall links; always 0.
    int GenerateShortcut();
    // The DLLs and Qt plugins the root's launcher needs, from the version's updater folder.
    void PlaceLauncherRuntime(const QString& root, const QString& updaterFolder);
    // Runs the version's clearOld.exe and sqlconsole.exe, each to its end.
    void RunCmd();
    void CreateStartMenuShortcuts(const QString& target);
    void addToUninstallRegistry(const QString& name, const QString& location, const QString& uninstallerFolder);

    // Conversion of old-layout trees.
    // Builds newDir and the backup folder as copies of the old tree and records the old paths for
    // removal. False when the record cannot be written.
    bool ConstructNewDirConstructer(const QString& newDir);

    // The launcher's configuration in the installation root.
    void RefreshStartCfg();
    int SaveStartCfg();
    // Points the root at an installed version folder, as an install phase leaves it after its
    // commit point: start.ini, the root's links, the start menu and the uninstall entry (the
    // rollback's switch). False when start.ini does not name the folder afterwards.
    bool SwitchToInstalledVersion(const QString& versionFolder);

    // Long operations run by the worker threads. One runs at a time: an operation started on
    // another thread while one is under way is refused (a log line, -1, nothing else happens).
    int CheckUpdate();
    // A whole update; with m_installNow set only its install phase.
    int UpdateRun();
    int InstallFiles();
    void SaveBrokerId();
    // A first installation into m_strInstallPath.
    int Load();
    // Emits the megabytes an installation needs, also left in strNeedSpace; nothing on failure.
    void QueryNeedSpace(QString& strNeedSpace);

    // The run folder name for a moment: date digits followed by time digits without leading zero.
    static QString RunFolderName(const QDateTime& moment);

signals:
    void SIGNAL_INSTALL_FAIL(QString exePath);
    void SIGNAL_CHECKUPDATE_END();
    void SIGNAL_CHECKUPDATE_START();
    void SIGNAL_Display_UpdateDiles(std::vector<QString>* tmpVec);
    void SIGNAL_UPDATEDOWNLOADPROGRESS(int downlaodSize);
    void SIGNAL_ENDDOWNLOAD();
    void SIGNAL_GETUPDATEFILES();
    void SIGNAL_INSTALL_START();
    void SIGNAL_INSTALL_SUCCESS(QString exePath);
    void SIGNAL_STARTDOWNLOAD();
    void SIGNAL_UPDATE_START();
    void SIGNAL_TIPINSTALL();
    void CalNeedSpaceSignal(QString strSpace);

public:
    // Engine state, read and written by the operations directly.
    qint64 m_totalDownloadSize = 0;
    bool m_selfUpdatePending = false;
    // The check is the update run's own: it prepares the version folder even when it is the first
    // to show the update information (the check at start failed).
    bool m_checkWithinRun = false;
    bool m_forceUpdate = false;
    bool m_askBeforeInstall = false;
    std::vector<FileEntry*> m_updateFiles;
    std::map<std::string, FileEntry*> m_unchangedFiles;
    std::map<std::string, FileEntry*> m_changedFiles;
    CHTTPDownloader* m_pDownloader = nullptr;
    // The pauses before the tries of a package after a reset, a close before the end or a
    // time-out; one more try than pauses. Tests shorten them.
    std::vector<int> m_downloadRetryPausesMs{1000, 2000, 4000, 8000};
    void SetDownloadRetryPauses(std::vector<int> pausesMs) { m_downloadRetryPausesMs = std::move(pausesMs); }
    // Handed over atomically: in install mode the log arrives from the install page while the
    // space query may still be logging on its worker. Borrowed.
    std::atomic<Talvo_Log*> m_pLog{nullptr};
    CTalvoZipper* m_pZipper = nullptr;
    QProcess* m_pProcess = nullptr;
    bool m_checkDone = false;
    bool m_checkResult = false;
    bool m_updateMode = false;
    bool m_updateInfoShown = false;
    bool m_installNow = false;
    // Set once an install phase has moved the staged packages out of the staging folder.
    bool m_stagingUsed = false;
    // The packages of the last download, unpacked as they passed their checks; UnZipFile waits
    // for it (once) instead of unpacking them again.
    std::unique_ptr<CPackageUnpacker> m_pEarlyUnpack;
    std::string m_strServerAddr;
    AddressNormalizer m_normalizeServerAddress; // until the first operation has run it
    std::string m_strBrokerId;
    QString m_strServerVersion;
    QString m_strWorkDir;
    QString m_strRunDir;
    QString m_strInstallPath;
    QString m_strProductName;
    QString m_strNewVersionDir;
    QString m_strNewStructDir;
    QString m_strOldStructDir;
    QString m_strAppDir;
    QString m_strClientDir;
    std::vector<FileEntry*> m_localEntries;
    std::vector<FileEntry*> m_serverEntries;
    std::vector<QString> m_iniFiles;
    std::vector<QString> m_essentialFiles;
    std::map<QString, QString> m_keepNames;

private:
    QByteArray m_releaseKey;

    void Trace(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The long operations' work, entered through the guard of their public names.
    int CheckUpdateBody();
    int UpdateRunBody();
    int InstallFilesBody();
    int LoadBody();
    void QueryNeedSpaceBody(QString& strNeedSpace);
    // The one-operation guard. The thread that runs an operation may enter further ones (a run
    // checks for the update, a forced check runs the update); other threads are refused.
    bool EnterOperation(const char* name);
    void LeaveOperation();
    void NormalizeServerAddressOnce();
    template <typename Body>
    int Exclusive(const char* name, Body body);
    std::atomic<Qt::HANDLE> m_operationThread{nullptr};
    int m_operationDepth = 0; // touched by the owning thread only
    enum class InstallPhase { InlineInUpdateRun, AfterQuestion };

    void CreateDownloader(Talvo_Log* pLog);
    void RemoveOldLayoutLeftoversBeforeRun();
    bool FetchAndUnpack();
    bool FailRun(const QString& text);
    int RunInstallPhase(InstallPhase phase);
    void RemoveConversionFolder(const QString& root);
    int FinishInstall();
    int FailInstall(const QString& text = QString());
    int StopConversion();
    bool StartTakingOverUpdater(const QString& program, const QStringList& arguments);
    QString LinkName() const;
    std::string QueryUrl(int type) const;
    static QByteArray AnswerPath(const QString& folder);
    void ReportManifestDownloadFailure(int code);
    bool PrepareVersionFolder(const char* message);
    void RemoveVersionFolderMadeForNothing();
    QString m_strMadeVersionDir; // the version folder this check created, until it is used
    // Which digests a downloaded package is checked against; CheckPackageDigests holds the
    // package to them (logs and removes the file when it fails).
    bool PackageNeedsMd5(const FileEntry& entry) const;
    bool PackageNeedsSha256(const FileEntry& entry) const;
    bool CheckPackageDigests(const FileEntry& entry, const QString& localPath, const PackageDigests& digests);
    bool CheckPackageSha256(const FileEntry& entry, const QString& localPath, const QByteArray& actual);
    void LeaveCarriedOverPackagesOut();
    // A server manifest is used only when it is trusted: with a release key it carries the key's
    // valid signature, and (with a key always, without one when it says so) it names this broker
    // and the kind asked for, has a release number no lower than the installed one of that kind
    // and the one this installation keeps, and has not expired.
    bool ServerManifestIsTrusted(const QString& manifestPath, const char* operation, releaseinfo::Kind kind);
    bool ManifestContentIsTrusted(const QByteArray& content, const QString& shownPath, const char* operation,
                                  releaseinfo::Kind kind);
    bool ReleaseIsAcceptable(const releaseinfo::Release& release, const QString& shownPath, const char* operation,
                             releaseinfo::Kind kind) const;
    // The answer of a query fetched into target: under a temporary name beside it, at most
    // kManifestSizeLimit bytes, and renamed into place only when it is trusted. 0 when it is in
    // place, kManifestRefused (logged) when refused, otherwise the download's result code.
    int FetchManifest(CHTTPDownloader& downloader, int type, const QString& target, const char* operation,
                      releaseinfo::Kind kind);
    releaseinfo::Kind ProductManifestKind() const;
    // The most bytes a package's download may write: its signed size with a release key, else
    // no limit (negative).
    long long SignedSizeLimit(const FileEntry& entry) const;
    bool ServesTheInstalledRelease(const QString& serverPath, const QString& serverVersion,
                                   const QString& localVersion) const;
    // The installed release of a kind: the release number this installation keeps, or the one
    // of the installed manifest of that kind when that is higher; 0 when there is none.
    qint64 InstalledRelease(releaseinfo::Kind kind) const;
    qint64 KeptRelease(releaseinfo::Kind kind) const;
    // Once the release of manifestPath is installed (start.ini names it, or the new updater is in
    // place): its number becomes the kept one of its kind when it is higher.
    void KeepInstalledRelease(releaseinfo::Kind kind, const QString& manifestPath);
    // The release of the installed manifest (client folder's productNew.ini, updater folder's
    // selfupdate.ini) when it is this broker's and of that kind.
    releaseinfo::Release LocalRelease(releaseinfo::Kind kind) const;
    QString ReleaseRecordPath() const;
    QString BrokerIdText() const;
    bool FetchPackage(const FileEntry& entry, const QString& localPath, CPackageHasher* hasher);
    bool FetchIntoPartialFile(const FileEntry& entry, const std::string& requestUrl, CPartialDownloads& partials,
                              long long& counted);
    QString PartialDownloadFolder() const;
    bool FetchWithRetries(const FileEntry& entry, const std::string& requestUrl, CPartialDownloads& partials);
    bool FetchAndCheckAll();
    void StartEarlyUnpack();
    void StopEarlyUnpack();
    bool UnpackPackage(const FileEntry& entry, const QString& folder);
    int FinishEarlyUnpack();
    void UnzipInPlace(const QString& archive);
    void CarryOver(const QString& source, const QString& target, const char* copyFailText);
    // Moving staged items into the new version (rename, or copy across filesystems).
    bool PlaceStagedItem(const QString& item, const QString& destination);
    bool PlaceStagedFolder(const QString& folder, const QString& destination);
    bool PlaceStagedFile(const QString& file, const QString& destination);
    bool IsArchiveToUnpack(const QString& placed) const;
    void UnzipArchivesBelow(const QString& folder);
    // The new version folder up to the commit point (the switch of start.ini).
    bool BuildNewVersion(bool bInlineRun);
    bool StartVersionFolderAfresh();
    void CarryUpdaterOver();
    void CopyMissingFiles(const QString& source, const QString& target, bool bTopOfUpdaterFolder);
    bool NewVersionIsComplete();
    void FlushNewVersion();
    // What runs stopped half-way left behind.
    void RemoveStoppedRunLeftovers();
    void RemoveStaleRunFolders();
    void RestoreOrRemoveSetAsideFiles(const QString& folder);
    void RemoveUnrecordedVersionFolders(const QString& root);
    void KeepRecordOfSetAsideVersion(const QString& folder, const QString& setAside);
    // The client folder start.ini in root names (empty when none), and whether it is folder.
    QString LaunchedFolder(const QString& root) const;
    bool NamedByStartIni(const QString& folder) const;
    static void WriteStartIni(const QString& iniPath, const QString& clientFolderName);
    void CollectUserFiles(const QString& folder, const QString& relativePrefix);
    void ClearEntries();
    bool ManifestEntriesAreConfined(const std::vector<FileEntry*>& entries) const;
    bool NamesAUsableUpdater() const;
    // Steps of the layout check at initialisation.
    int CreateNewDirConstructure();
    int CompleteConversion();
    void RemoveLeftoverUpdaterDir();
    void ScanUserFiles();
    // Steps of the self-update's swap.
    int FailSelfUpdate(const char* reason);
    bool SwapByRenamingTheRunningFile(const QString& staged);
    void PutPreviousUpdaterBack(const QString& newExecutable, bool bKeptPrevious);
};

// The update description travels to the dialog's queued slot as a plain pointer.
Q_DECLARE_METATYPE(std::vector<QString>*)
