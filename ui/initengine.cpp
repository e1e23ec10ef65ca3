/*
 * Prepares the dialog's engine and sets it to work: reads the server address and broker id,
 * creates and initialises the engine, connects its signals to the dialog's slots and starts the
 * first task. Update mode also opens a log and reads the start arguments, then begins a forced
 * update or a check. Install mode begins with a worker for the space query. Both modes share
 * ConnectSignals and StartFirstWork, which rely on m_pUpdateImp being set by then.
 */
#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "platform/processend.h"
#include "platform/socket.h"
#include "support/talvolog.h"
#include "ui/hostresolver.h"
#include "ui/localconfig.h"
#include "ui/screenautozoom.h"
#include "ui/updatebtn.h"
#include "ui/workerthreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>


namespace {

const char kUpdaterVersion[] = "1.0.0.1";

// The host name of the server address is looked up by the engine's first operation, on its
// worker: the window shows at once, and a name server that does not answer only delays the
// check, whose failure text then appears.
std::string NormalizeOnAWorker(const std::string& address)
{
    // The resolver is fetched at each call, so one set through UseHostResolver after InitEngine
    // still takes effect for the next lookup.
    return NormalizeServerAddress(QString::fromUtf8(address.c_str()), CurrentHostResolver()).toUtf8().toStdString();
}

} // namespace

// Reads the local configuration, creates the log (update mode) and the engine, wires the engine
// to the dialog and starts the first piece of work.
void RUZuroRuzaza::InitEngine()
{
    const QString logRoot = LogRootFolder(m_strAppDir, m_strClientDir);
    const QByteArray logFolder = QDir::toNativeSeparators(logRoot + QStringLiteral("/DownUpdateLog")).toLocal8Bit();

    if (m_bUpdateMode) {
        // The same folder as logFolder, which holds the path with native separators in the local
        // 8-bit encoding for the log's narrow strings.
        QDir().mkpath(logRoot + QStringLiteral("/DownUpdateLog"));
        m_nPageState = UpdatePage;
        const CServerConfig config = ReadUpdateModeConfig(m_strClientDir);
        m_strServerAddr = config.strServerAddr;
        m_strBrokerId = config.strBrokerId;
        const QStringList arguments = QCoreApplication::arguments();
        const CStartArguments parsed = ParseStartArguments(arguments);
        m_nStartMode = parsed.nStartMode;
        m_nForceFlag = parsed.nForceFlag;

        // Install mode creates no log, which is why StartClient tests m_pLog before it traces.
        m_pLog = new Talvo_Log(1);
        m_pLog->SetMainDir(logFolder.constData());
        m_pLog->Init("RUZuroRuzaza", 1000);
        m_pLog->Trace(3, "update version: [%s]", kUpdaterVersion);
        // The count includes the program name: a start with two options logs 3.
        m_pLog->Trace(3, "arglist size[%d]", static_cast<int>(arguments.size()));
        for (int i = 0; i < arguments.size(); ++i)
            m_pLog->Trace(3, "arglist [%d] %s ", i, arguments.at(i).toLocal8Bit().constData());

        m_pUpdateImp = new CTalvoUpdateImp(nullptr);
        m_pUpdateImp->SetServerAddressNormalizer(&NormalizeOnAWorker);
        m_pUpdateImp->SetUpdateMode(m_bUpdateMode);
        m_pUpdateImp->SetAppDir(m_strAppDir);
        m_pUpdateImp->SetClientDir(m_strClientDir);
        // Any value other than 0 counts as forced, the same test as in StartFirstWork; the two
        // have to agree.
        m_pUpdateImp->SetForceUpdate(m_nForceFlag != 0);
        // A shortcut found on the desktop supplies the product name; without one it is the name
        // that the install page proposes for its shortcut.
        const QString productName = FindDesktopShortcutName();
        m_pUpdateImp->SetProductName(productName.isEmpty() ? QStringLiteral("Mirabo") : productName);
        // Takes the window handle from InitLayout and the log created above, so both must exist by
        // now. On a result of 1 the process is ended here, ahead of the connections and the first
        // work.
        if (m_pUpdateImp->InitUpdate(m_strBrokerId.toUtf8().toStdString(), m_strServerAddr.toUtf8().toStdString(),
                                     static_cast<quintptr>(m_hWnd), m_pLog) == 1)
            platform::EndProcess(0); // a new updater runs from the converted tree
    } else {
        m_nPageState = PathPage;
        // Read from m_strAppDir, whereas update mode reads the configuration of m_strClientDir.
        const CServerConfig config = ReadInstallModeConfig(m_strAppDir);
        m_strServerAddr = config.strServerAddr;
        m_strBrokerId = config.strBrokerId;
        m_pUpdateImp = new CTalvoUpdateImp(nullptr);
        m_pUpdateImp->SetServerAddressNormalizer(&NormalizeOnAWorker);
        m_pUpdateImp->SetAppDir(m_strAppDir);
        m_pUpdateImp->SetClientDir(m_strClientDir);
        m_pUpdateImp->InitInstall(m_strBrokerId.toUtf8().toStdString(), m_strServerAddr.toUtf8().toStdString(),
                                  static_cast<quintptr>(m_hWnd));
    }

    // Connected before the work starts: a worker may report at once, and a signal emitted without
    // a connection is lost.
    ConnectSignals();
    StartFirstWork();
}

// To be run once per engine. connect accepts duplicates, so a second run would call each slot
// twice, and OnDisplayUpdateFile would then delete the same list twice. The default connection
// type queues a signal emitted on a worker to the dialog's thread, which lets the slots touch
// widgets.
void RUZuroRuzaza::ConnectSignals()
{
    CTalvoUpdateImp* engine = m_pUpdateImp;
    connect(m_pSelectPathBtn, &QPushButton::clicked, this, &RUZuroRuzaza::SelectInstallPath);
    connect(m_pStartBtn, &QPushButton::clicked, this, &RUZuroRuzaza::OnDownloadClientBtnClicked);
    connect(m_pUpdateBtn, &QPushButton::clicked, this, &RUZuroRuzaza::OnUpdateClientBtnClicked);
    connect(m_pCloseBtn, &QPushButton::clicked, this, &RUZuroRuzaza::OnQuitDialog);
    connect(m_pFinishBtn, &QPushButton::clicked, this, &RUZuroRuzaza::OnQuitDialog);
    connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL, this, &RUZuroRuzaza::OnReceiveInstallFail);
    connect(engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_END, this, &RUZuroRuzaza::OnCheckUpdateEnd);
    connect(engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START, this, &RUZuroRuzaza::OnCheckUpdateStart);
    connect(engine, &CTalvoUpdateImp::SIGNAL_Display_UpdateDiles, this, &RUZuroRuzaza::OnDisplayUpdateFile);
    connect(engine, &CTalvoUpdateImp::SIGNAL_ENDDOWNLOAD, this, &RUZuroRuzaza::OnEndDownload);
    connect(engine, &CTalvoUpdateImp::SIGNAL_GETUPDATEFILES, this, &RUZuroRuzaza::OnReceiveUpdateFiles);
    connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_START, this, &RUZuroRuzaza::OnReceiveInstallStart);
    connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS, this, &RUZuroRuzaza::OnReceiveInstallSuccess);
    connect(engine, &CTalvoUpdateImp::SIGNAL_STARTDOWNLOAD, this, &RUZuroRuzaza::OnStartDownload);
    connect(engine, &CTalvoUpdateImp::SIGNAL_UPDATE_START, this, &RUZuroRuzaza::OnReceiveUpdateStart);
    connect(engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS, this, &RUZuroRuzaza::OnUpdateDownloadProgress);
    connect(m_pCloseIconBtn, &QPushButton::clicked, this, &RUZuroRuzaza::OnQuitDialog);
    connect(engine, &CTalvoUpdateImp::SIGNAL_TIPINSTALL, this, &RUZuroRuzaza::OnTipInstall);
    connect(m_pPathEdit, &QLineEdit::textChanged, this, &RUZuroRuzaza::OnPathLineEditTextChanged);
    connect(engine, &CTalvoUpdateImp::CalNeedSpaceSignal, this, &RUZuroRuzaza::CalNeedSpace);

    // The first screen in the list is the one watched; a DPI change on another screen is not
    // reported through this connection.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        m_pScreenZoom->SetLog(m_pLog);
        connect(screens.first(), &QScreen::logicalDotsPerInchChanged, m_pScreenZoom,
                &TLScreenAutoZoom::ONLogicalDotsInchChanged, Qt::DirectConnection);
    }
}

void RUZuroRuzaza::StartFirstWork()
{
    if (m_bUpdateMode) {
        // Tested first, and it returns: with both the force flag and start mode 1 set, the update
        // starts without SetAskBeforeInstall being called here.
        if (m_nForceFlag != 0) {
            ForceUpdate();
            return;
        }
        // Set ahead of CheckUpdate, so that the engine has the setting before the check begins.
        if (m_nStartMode == 1)
            m_pUpdateImp->SetAskBeforeInstall(true);
        CheckUpdate();
        return;
    }
    auto* spaceQuery = new CQThreadCalNeedSpace();
    spaceQuery->SetUpdateImp(m_pUpdateImp);
    // Kept in the list because a QThread must not be destroyed while it runs. The worker also
    // holds the engine's pointer, so the engine has to outlive it.
    m_oneShotWorkers.push_back(spaceQuery);
    spaceQuery->start(QThread::InheritPriority);
}

// Does its work on the calling thread, so a slow name server holds the caller up; the engine goes
// through NormalizeOnAWorker instead.
void RUZuroRuzaza::NormalizeServerAddr()
{
    m_strServerAddr = NormalizeServerAddress(m_strServerAddr, CurrentHostResolver());
}

// Asks the platform directly, whatever UseHostResolver has set. ip is written on success alone;
// after a failure the caller's value is unchanged.
bool RUZuroRuzaza::ResolveHostToIp(const char* host, std::string& ip)
{
    if (!platform::StartSocketLibrary())
        return false;
    std::string dotted;
    if (!platform::ResolveIPv4(host, dotted))
        return false;
    ip = dotted;
    return true;
}

QString RUZuroRuzaza::FindDesktopShortcutName() const
{
    // The install root is the parent of the client folder: "/opt/Mirabo/client" gives
    // "/opt/Mirabo". The path needs forward slashes and no trailing one, since
    // "/opt/Mirabo/client/" would lose just its last slash. A path without a slash is used whole.
    const int slash = m_strClientDir.lastIndexOf(QLatin1Char('/'));
    const QString installRoot = slash >= 0 ? m_strClientDir.left(slash) : m_strClientDir;
    return FindShortcutNameInto(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), installRoot);
}
