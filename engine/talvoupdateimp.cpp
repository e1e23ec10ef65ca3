/*
 * Sets up and tears down the update engine and guards its long operations. The setters and SetLog
 * supply paths, modes and the log first, because InitUpdate and InitInstall build the work and run
 * folder names from the application folder. After that the public operations go through Exclusive,
 * which claims the engine for the calling thread, resolves the server address on first use and
 * then runs the matching Body method. The main window handle is shared process-wide, while the log
 * pointer is atomic because another thread may be using it.
 */
#include "engine/talvoupdateimp.h"

#include "download/httpdownloader.h"
#include "engine/packageunpacker.h"
#include "engine/releasekey.h"
#include "platform/filechanges.h"
#include "platform/windowmessage.h"
#include "support/talvolog.h"
#include "support/talvozipper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <cstdarg>

namespace {

// The main window's handle is one per process: the progress callback is a plain function.
std::atomic<quintptr> g_hMainWnd{0};

const char* const kKeepNames[] = {"style",       "style.dat",      "log.dat",       "NewArbitrage.dat",
                                  "IsNewDirConstructure.ini",     "talvodb.dat",   "update.ini",
                                  "StaConfig.cfg", "updateFile.ini", "trader.cfg",  "selfupdate.ini"};

} // namespace

// Starts with the built-in release key, which may be empty; HasReleaseKey tells the two cases
// apart.
CTalvoUpdateImp::CTalvoUpdateImp(QObject* parent)
    : QObject(parent), m_pProcess(new QProcess(this)), m_releaseKey(releasekey::BuiltIn())
{
}

CTalvoUpdateImp::~CTalvoUpdateImp()
{
    m_pEarlyUnpack.reset(); // before the zipper it uses
    if (m_pDownloader != nullptr) {
        m_pDownloader->UnInitSocket();
        delete m_pDownloader;
        m_pDownloader = nullptr;
    }
    delete m_pZipper;
    m_pZipper = nullptr;
    // The process object is also a Qt child of this engine. Deleting it here detaches it from its
    // parent, so QObject's destructor does not delete it a second time.
    delete m_pProcess;
    m_pProcess = nullptr;
    ClearEntries();
}

// The local and server lists own their entries. The update, changed and unchanged collections are
// emptied without deleting, and they must be emptied too, or they could keep pointers to freed
// entries.
void CTalvoUpdateImp::ClearEntries()
{
    for (FileEntry* entry : m_localEntries)
        delete entry;
    for (FileEntry* entry : m_serverEntries)
        delete entry;
    m_localEntries.clear();
    m_serverEntries.clear();
    m_updateFiles.clear();
    m_changedFiles.clear();
    m_unchangedFiles.clear();
}

void CTalvoUpdateImp::Trace(int level, const char* format, ...) const
{
    // Loaded once, so the null check and the call use the same pointer even if SetLog swaps it
    // meanwhile. Without a log the message is dropped.
    Talvo_Log* log = m_pLog.load(std::memory_order_acquire);
    if (log == nullptr)
        return;
    va_list args;
    va_start(args, format);
    log->TraceV(level, format, args);
    va_end(args);
}

void CTalvoUpdateImp::SetAppDir(const QString& strAppDir) { m_strAppDir = strAppDir; }
void CTalvoUpdateImp::SetClientDir(const QString& strClientDir) { m_strClientDir = strClientDir; }
void CTalvoUpdateImp::SetUpdateMode(bool bUpdateMode) { m_updateMode = bUpdateMode; }
void CTalvoUpdateImp::SetForceUpdate(bool bForceUpdate) { m_forceUpdate = bForceUpdate; }
void CTalvoUpdateImp::SetAskBeforeInstall(bool bAskBeforeInstall) { m_askBeforeInstall = bAskBeforeInstall; }
void CTalvoUpdateImp::SetProductName(const QString& strProductName) { m_strProductName = strProductName; }
void CTalvoUpdateImp::SetInstallPath(const QString& strInstallPath) { m_strInstallPath = strInstallPath; }
void CTalvoUpdateImp::SetInstallNow(bool bInstallNow) { m_installNow = bInstallNow; }

void CTalvoUpdateImp::SetLog(Talvo_Log* pLog)
{
    m_pLog.store(pLog, std::memory_order_release);
    CreateDownloader(pLog);
    m_pDownloader->InitSocket();
}

// Replaces any earlier downloader, shutting its sockets down first. The new one is not started
// here: callers must call InitSocket, which SetLog does at once and InitUpdate only after the
// layout step.
void CTalvoUpdateImp::CreateDownloader(Talvo_Log* pLog)
{
    if (m_pDownloader != nullptr) {
        m_pDownloader->UnInitSocket();
        delete m_pDownloader;
    }
    m_pDownloader = new CHTTPDownloader(pLog, &CTalvoUpdateImp::ReportDownloadProgress);
}

QString CTalvoUpdateImp::RunFolderName(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Decimal packing: 5 March 2024, 09:07:02 gives 20240305 and 90702, so the name is
    // "2024030590702". At five seconds past midnight the time part is just "5".
    const int dateNumber = date.year() * 10000 + date.month() * 100 + date.day();
    const int timeNumber = time.hour() * 10000 + time.minute() * 100 + time.second();
    return QString::number(dateNumber) + QString::number(timeNumber);
}

int CTalvoUpdateImp::InitUpdate(const std::string& strBrokerId, const std::string& strServerAddr,
                                quintptr hMainWnd, Talvo_Log* pLog)
{
    m_strServerAddr = strServerAddr;
    m_pLog.store(pLog, std::memory_order_release);
    m_strBrokerId = strBrokerId;
    g_hMainWnd.store(hMainWnd);

    CreateDownloader(pLog);
    delete m_pZipper;
    m_pZipper = new CTalvoZipper();
    m_strWorkDir = m_strAppDir;
    // Named before the layout step: a start that stops there keeps its downloads in a folder of
    // its own (which then does not exist) instead of the filesystem's root.
    m_strRunDir = m_strWorkDir + QLatin1Char('/') + RunFolderName(QDateTime::currentDateTime());

    // Conversion needs both a missing marker file and update mode; in every other case the
    // leftover updater folder is removed instead.
    if (!QFile::exists(m_strClientDir + QStringLiteral("/IsNewDirConstructure.ini")) && m_updateMode) {
        const int converted = CreateNewDirConstructure();
        // Any nonzero result ends initialisation here, with the downloader created but its sockets
        // not started, the run folder not made and the user files not scanned.
        if (converted != 0)
            return converted;
    } else {
        RemoveLeftoverUpdaterDir();
    }

    if (m_updateMode) {
        RefreshStartCfg();
        platform::MakeFolders(m_strRunDir);
        // Each name maps to itself. Outside update mode the map is not filled here.
        for (const char* name : kKeepNames)
            m_keepNames[QString::fromLatin1(name)] = QString::fromLatin1(name);
    }
    ScanUserFiles();
    m_pDownloader->InitSocket();
    return 0;
}

// Unlike InitUpdate it takes no log and creates no downloader; SetLog has to supply both before
// anything is downloaded. The run folder is only named here, not created.
int CTalvoUpdateImp::InitInstall(const std::string& strBrokerId, const std::string& strServerAddr,
                                 quintptr hMainWnd)
{
    m_strServerAddr = strServerAddr;
    m_strBrokerId = strBrokerId;
    g_hMainWnd.store(hMainWnd);
    delete m_pZipper;
    m_pZipper = new CTalvoZipper();
    m_strWorkDir = m_strAppDir;
    RemoveLeftoverUpdaterDir();
    m_strRunDir = m_strWorkDir + QLatin1Char('/') + RunFolderName(QDateTime::currentDateTime());
    return 0;
}

quintptr CTalvoUpdateImp::MainWindowHandle()
{
    return g_hMainWnd.load();
}

int CTalvoUpdateImp::ReportDownloadProgress(int nBytes)
{
    return static_cast<int>(
        platform::SendWindowMessage(g_hMainWnd.load(), WM_DOWNLOADPROGRESS, static_cast<quintptr>(nBytes), 0));
}

// Claims the engine, or refuses without waiting. A failed exchange writes the current owner into
// the local variable, so a thread that already owns the engine is let in again and only the depth
// grows: UpdateRun calling CheckUpdate reaches depth 2. Each successful call needs one
// LeaveOperation.
bool CTalvoUpdateImp::EnterOperation(const char* name)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    Qt::HANDLE owner = nullptr;
    if (!m_operationThread.compare_exchange_strong(owner, self) && owner != self) {
        Trace(1, "<error>%s refused: another operation of the engine is running", name);
        return false;
    }
    ++m_operationDepth;
    return true;
}

void CTalvoUpdateImp::SetServerAddressNormalizer(AddressNormalizer normalize)
{
    m_normalizeServerAddress = std::move(normalize);
}

// Within an operation: no other one reads the address meanwhile.
void CTalvoUpdateImp::NormalizeServerAddressOnce()
{
    if (!m_normalizeServerAddress)
        return;
    // The function is taken out of the member before it runs, so nested and later operations find
    // none and keep the converted address. The explicit null is needed because a moved-from
    // std::function has an unspecified state.
    const AddressNormalizer normalize = std::move(m_normalizeServerAddress);
    m_normalizeServerAddress = nullptr;
    m_strServerAddr = normalize(m_strServerAddr);
}

void CTalvoUpdateImp::LeaveOperation()
{
    // Ownership is released only when the outermost operation ends. The depth can be a plain int
    // because it changes only while the thread owns the engine, and it is back at 0 before another
    // thread can claim it.
    if (--m_operationDepth == 0)
        m_operationThread.store(nullptr);
}

// Runs the body under the guard and passes its result on. A refusal gives -1 before the address or
// any other state is touched, so callers cannot tell it from a body that itself returned -1.
template <typename Body>
int CTalvoUpdateImp::Exclusive(const char* name, Body body)
{
    if (!EnterOperation(name))
        return -1;
    NormalizeServerAddressOnce();
    const int result = body();
    LeaveOperation();
    return result;
}

int CTalvoUpdateImp::CheckUpdate()
{
    return Exclusive("CheckUpdate", [this] { return CheckUpdateBody(); });
}

int CTalvoUpdateImp::UpdateRun()
{
    return Exclusive("UpdateRun", [this] { return UpdateRunBody(); });
}

int CTalvoUpdateImp::InstallFiles()
{
    return Exclusive("InstallFiles", [this] { return InstallFilesBody(); });
}

int CTalvoUpdateImp::Load()
{
    return Exclusive("Load", [this] { return LoadBody(); });
}

void CTalvoUpdateImp::QueryNeedSpace(QString& strNeedSpace)
{
    // The 0 only satisfies Exclusive's int result, which is ignored here. When the operation is
    // refused, strNeedSpace keeps the value the caller passed in.
    Exclusive("QueryNeedSpace", [this, &strNeedSpace] {
        QueryNeedSpaceBody(strNeedSpace);
        return 0;
    });
}
