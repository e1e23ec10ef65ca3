#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QThread;
class CQThread;
class CQThreadCheckUpdate;
class CTalvoUpdateImp;
class Talvo_Log;
class TLScreenAutoZoom;
class TLUpdateBtn;

// The program's only main window: the install page in install mode, the update page in update
// mode. Narrow strings hold local 8-bit text.
class RUZuroRuzaza : public QDialog
{
    Q_OBJECT
public:
    // Which page or outcome is shown.
    enum PageState
    {
        PathPage = 0,
        Installing = 1,
        InstallSucceeded = 3,
        UpdatePage = 4,
        InstallFailed = 5,
    };
    // What the update page is busy with.
    enum UpdateState
    {
        Connecting = 0,
        UpdateFound = 1,
        UpToDate = 2,
        UpdateFailed = 3,
        Updating = 4,
        InstallDeferred = 5,
    };

    explicit RUZuroRuzaza(QWidget* parent = nullptr);
    ~RUZuroRuzaza() override;

    void SetAppDir(const QString& strAppDir);
    void SetClientDir(const QString& strClientDir);
    void SetUpdateMode(bool bUpdateMode);

    // The layout step, then the engine's initialisation.
    void InitDialog();
    void InitLayout();
    void InitEngine();

    // Drive queries. A drive is the mounted filesystem that holds a path.
    // The path with its drive part (the first three characters, such as "D:/") replaced by the
    // user's home folder when that lies on a fixed drive, else by the root folder "/".
    static std::string DefaultInstallPath(const std::string& strPath);
    // Whether the drive holding the path is a local disk that stays in the machine.
    static bool IsFixedDrive(const QString& strPath);
    // Whole gigabytes (2^30 bytes) free on the drive holding the root; 0 when unknown.
    static quint64 GetDiskFreeGB(const QString& strRoot);
    // The root of the drive that holds a path: its mount point; empty when there is none.
    static QString DriveRoot(const QString& strPath);

    // Rewrites m_strServerAddr with the host name replaced by its IPv4 address.
    void NormalizeServerAddr();
    static bool ResolveHostToIp(const char* host, std::string& ip);
    // The desktop shortcut into the installation root, or empty.
    QString FindDesktopShortcutName() const;

    QString AppDir() const { return m_strAppDir; }
    QString ClientDir() const { return m_strClientDir; }
    bool IsUpdateMode() const { return m_bUpdateMode; }
    QLabel* TitleLabel() const { return m_pTitleLabel; }
    QLabel* TitleBar() const { return m_pTitleBar; }
    TLScreenAutoZoom* ScreenZoom() const { return m_pScreenZoom; }

public slots:
    void SelectInstallPath();
    void OnDownloadClientBtnClicked();
    void OnUpdateClientBtnClicked();
    void ForceUpdate();
    void CheckUpdate();
    void OnReceiveInstallFail(QString errMsg);
    void OnCheckUpdateEnd();
    void OnCheckUpdateStart();
    void OnDisplayUpdateFile(std::vector<QString>* VecFiles);
    void OnDisplayProgress();
    void OnEndDownload();
    void OnReceiveUpdateFiles();
    void OnReceiveInstallStart();
    void OnReceiveInstallSuccess(QString exePath);
    void OnStartDownload();
    void OnReceiveUpdateStart();
    void OnUpdateDownloadProgress(int value);
    void OnQuitDialog();
    void OnTipInstall();
    void OnPathLineEditTextChanged();
    void CalNeedSpace(QString strSize);

    // Escape or a close of the window asks the quit question instead of hiding the window.
    void reject() override;

protected:
    // Dragging by the title strip.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Background, logo and the texts of the current state, after the widgets are brought in
    // line with the state.
    void paintEvent(QPaintEvent* event) override;
    // Byte counts of a running download arrive as window messages.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    friend class RUZuroRuzazaTestAccess;

    void ConnectSignals();
    void StartClient(const QByteArray& file, const QByteArray& dir);
    // The message that refuses the install path, or empty when it may be used.
    QString InstallPathProblem() const;
    void MakeUniqueInstallDir();
    void StartInstallRun();
    void StartFirstWork();
    void ReleaseWorkers();

    // Workers: each kept one is made at its first use and reused; every worker's end reaches the
    // dialog, which then offers the update button again where the state invites a run.
    template <typename Thread>
    void StartKeptWorker(Thread*& worker, std::vector<QThread*> predecessors = {});
    void WatchWorker(QThread* worker);
    void OnWorkerFinished();
    std::vector<QThread*> AllWorkers() const;
    bool AnyWorkerRunning() const;
    // A run is under way from its start until its worker has ended.
    bool RunUnderWay() const;
    // Guards of the buttons that start work. Each start changes the state before its slot
    // returns, so a click queued behind it (the buttons hide or disable only at the next
    // repaint) finds the guard closed.
    bool OnInstallPage() const { return m_nPageState == PathPage; }
    // The update page offers a run (an update found, a failure to retry, a deferred install) and
    // none is under way.
    bool UpdateRunInvited() const;
    void HoldUpdateButtonDuringRun();
    void OfferUpdateButtonAfterRun();
    // The install after the question answered yes, on a worker of its own.
    void InstallAfterQuestion();

    void CreateWidgets();
    void LayOutUpdatePage();
    void LayOutInstallPage();
    void LayOutButtons();
    void SetRoundedCornerMask();
    // The explanation, path label, path edit, change button, space line, shortcut label and
    // shortcut edit.
    std::vector<QWidget*> InstallPageWidgets() const;
    // The needed space beside the free space of the install drive.
    QString SpaceLineText() const;
    void RebuildSpaceLine();

    // Painting: the widgets each page and update state shows, and the texts it draws.
    void ApplyVisibilityRules();
    void ApplyUpdateStateRules();
    void ShowDescriptionBox();
    void DrawStateTexts(QPainter& painter) const;

    bool m_bDragging = false;
    QPoint m_dragOffset;
    WId m_hWnd = 0;
    CTalvoUpdateImp* m_pUpdateImp = nullptr;
    Talvo_Log* m_pLog = nullptr;
    TLScreenAutoZoom* m_pScreenZoom = nullptr;
    CQThread* m_pUpdateThread = nullptr;
    CQThreadCheckUpdate* m_pCheckThread = nullptr;
    CQThread* m_pForceThread = nullptr;
    CQThread* m_pInstallThread = nullptr; // the install after the question
    // Workers made for one use (the space query, each install click); waited for and released
    // when the dialog ends, so that none outlives the engine.
    std::vector<QThread*> m_oneShotWorkers;
    bool m_bUpdateMode = false;
    bool m_bDownloading = false;
    // An update run has signalled its start and not yet its end (its failure, its question or
    // its worker's end): the update button stays disabled meanwhile.
    bool m_bRunActive = false;
    int m_nStartMode = 0;
    int m_nForceFlag = 0;
    int m_nPageState = PathPage;
    int m_nUpdateState = Connecting;
    int m_nLastPercent = 0;
    qint64 m_nDownloadedBytes = 0; // summed in 64 bits: a download may pass 2 GiB
    std::string m_strInstallTip;
    std::string m_strCaption;
    std::string m_strShortcutTip;
    std::string m_strPathTip;
    std::string m_strClientExe;
    std::string m_strClientExeDir;
    std::vector<QString> m_updateFileNames;
    QString m_strGB;
    QString m_strMB;
    QString m_strNeedSpaceTip;
    QString m_strFreeSpaceTip;
    QString m_strFreeSpace;
    QString m_strInstallPath;
    QString m_strNeedSpace;
    QString m_strAppDir;
    QString m_strClientDir;
    QString m_strServerAddr;
    QString m_strBrokerId;
    QString m_strErrMsg;

    // Children of the dialog, in creation order: later ones are stacked above earlier ones.
    QTextEdit* m_pFileListEdit = nullptr;
    QLabel* m_pCaptionLabel = nullptr;
    QLabel* m_pInstallTipLabel = nullptr;
    QLabel* m_pSpaceLabel = nullptr;
    QLabel* m_pShortcutLabel = nullptr;
    QLabel* m_pPathLabel = nullptr;
    QLineEdit* m_pPathEdit = nullptr;
    QLineEdit* m_pShortcutEdit = nullptr;
    TLUpdateBtn* m_pSelectPathBtn = nullptr;
    TLUpdateBtn* m_pStartBtn = nullptr;
    TLUpdateBtn* m_pUpdateBtn = nullptr;
    TLUpdateBtn* m_pCloseBtn = nullptr;
    TLUpdateBtn* m_pFinishBtn = nullptr;
    QProgressBar* m_pUpdateProgress = nullptr;
    QProgressBar* m_pInstallProgress = nullptr;
    QLabel* m_pTitleBar = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QPushButton* m_pCloseIconBtn = nullptr;
};
