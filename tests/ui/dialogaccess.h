/*
 * Gives the UI tests a laid-out dialog and a way into its private members. LaidOutDialog builds
 * the window without an engine, for tests of layout and painting. RUZuroRuzazaTestAccess wraps a
 * dialog by const reference and reads its fields afresh on each call, so one wrapper can follow a
 * dialog through a whole test. What changes the dialog is static and takes it as a non-const
 * argument. After work on other threads, WaitForWorkers brings the dialog up to date before its
 * state is read.
 */
#pragma once

#include "ui/ruzuroruzaza.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>

#include "platform/windowmessage.h"
#include "ui/screenautozoom.h"
#include "ui/updatebtn.h"
#include "ui/workerthreads.h"

#include <memory>

// The dialog configured as the start-up sequence does it (flags, scaled size, mode) and laid out,
// without the engine.
inline std::unique_ptr<RUZuroRuzaza> LaidOutDialog(bool bUpdateMode)
{
    // The caller owns the dialog, which has no parent. Size and mode are set before InitLayout, so
    // the layout is made for the final size and the right mode.
    auto dialog = std::make_unique<RUZuroRuzaza>(nullptr);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::FramelessWindowHint);
    dialog->setFixedSize(scale(723), scale(462));
    dialog->SetUpdateMode(bUpdateMode);
    dialog->InitLayout();
    return dialog;
}

// Read access to the dialog's members for the tests.
class RUZuroRuzazaTestAccess
{
public:
    // Keeps only a reference, so the dialog must outlive this object.
    explicit RUZuroRuzazaTestAccess(const RUZuroRuzaza& dialog) : m_dialog(dialog) {}

    // The dialog is const here, but the widgets behind its pointers are not, so tests can click
    // the buttons and set the texts they get from these methods. The pointers stay the dialog's
    // and must not be deleted.
    QTextEdit* FileListEdit() const { return m_dialog.m_pFileListEdit; }
    QLabel* CaptionLabel() const { return m_dialog.m_pCaptionLabel; }
    QLabel* InstallTipLabel() const { return m_dialog.m_pInstallTipLabel; }
    QLabel* SpaceLabel() const { return m_dialog.m_pSpaceLabel; }
    QLabel* ShortcutLabel() const { return m_dialog.m_pShortcutLabel; }
    QLabel* PathLabel() const { return m_dialog.m_pPathLabel; }
    QLineEdit* PathEdit() const { return m_dialog.m_pPathEdit; }
    QLineEdit* ShortcutEdit() const { return m_dialog.m_pShortcutEdit; }
    TLUpdateBtn* SelectPathBtn() const { return m_dialog.m_pSelectPathBtn; }
    TLUpdateBtn* StartBtn() const { return m_dialog.m_pStartBtn; }
    TLUpdateBtn* UpdateBtn() const { return m_dialog.m_pUpdateBtn; }
    TLUpdateBtn* CloseBtn() const { return m_dialog.m_pCloseBtn; }
    TLUpdateBtn* FinishBtn() const { return m_dialog.m_pFinishBtn; }
    QProgressBar* UpdateProgress() const { return m_dialog.m_pUpdateProgress; }
    QProgressBar* InstallProgress() const { return m_dialog.m_pInstallProgress; }
    QLabel* TitleBar() const { return m_dialog.m_pTitleBar; }
    QLabel* TitleLabel() const { return m_dialog.m_pTitleLabel; }
    QPushButton* CloseIconBtn() const { return m_dialog.m_pCloseIconBtn; }

    WId NativeHandle() const { return m_dialog.m_hWnd; }
    QString InstallPath() const { return m_dialog.m_strInstallPath; }
    QString FreeSpace() const { return m_dialog.m_strFreeSpace; }
    QString NeedSpace() const { return m_dialog.m_strNeedSpace; }
    int PageState() const { return m_dialog.m_nPageState; }
    int UpdateState() const { return m_dialog.m_nUpdateState; }
    // True only while the engine, the log and the three worker threads are all null; a single one
    // of them makes it false.
    bool HasNoEngineYet() const
    {
        return m_dialog.m_pUpdateImp == nullptr && m_dialog.m_pLog == nullptr &&
               m_dialog.m_pUpdateThread == nullptr && m_dialog.m_pCheckThread == nullptr &&
               m_dialog.m_pForceThread == nullptr;
    }

    // The engine's side, after InitEngine.
    CTalvoUpdateImp* Engine() const { return m_dialog.m_pUpdateImp; }
    Talvo_Log* Log() const { return m_dialog.m_pLog; }
    QString ServerAddr() const { return m_dialog.m_strServerAddr; }
    QString BrokerId() const { return m_dialog.m_strBrokerId; }
    // Tells that the thread object exists, not that it is still running; AnyWorkerRunning answers
    // that.
    bool CheckStarted() const { return m_dialog.m_pCheckThread != nullptr; }
    bool ForceStarted() const { return m_dialog.m_pForceThread != nullptr; }
    static void SetServerAddr(RUZuroRuzaza& dialog, const QString& address) { dialog.m_strServerAddr = address; }
    static void SetFreeSpace(RUZuroRuzaza& dialog, const QString& gb) { dialog.m_strFreeSpace = gb; }
    QString ErrMsg() const { return m_dialog.m_strErrMsg; }
    bool Downloading() const { return m_dialog.m_bDownloading; }
    std::vector<QString> UpdateFileNames() const { return m_dialog.m_updateFileNames; }
    std::string ClientExe() const { return m_dialog.m_strClientExe; }
    std::string ClientExeDir() const { return m_dialog.m_strClientExeDir; }
    // Reads the same field as InstallPath.
    QString InstallPathNow() const { return m_dialog.m_strInstallPath; }

    // The states the painting follows.
    static void SetStates(RUZuroRuzaza& dialog, int nPageState, int nUpdateState)
    {
        // Writes the two fields and nothing more: no slot runs and no repaint is asked for. A test
        // that looks at the widgets afterwards has to call repaint() itself.
        dialog.m_nPageState = nPageState;
        dialog.m_nUpdateState = nUpdateState;
    }
    static void SetErrMsg(RUZuroRuzaza& dialog, const QString& strErrMsg) { dialog.m_strErrMsg = strErrMsg; }
    static void QueueDescription(RUZuroRuzaza& dialog, const QString& strText)
    {
        dialog.m_updateFileNames.push_back(strText);
    }
    std::size_t QueuedDescriptions() const { return m_dialog.m_updateFileNames.size(); }
    bool Dragging() const { return m_dialog.m_bDragging; }

    // The workers and the run.
    bool RunUnderWay() const { return m_dialog.RunUnderWay(); }
    bool AnyWorkerRunning() const { return m_dialog.AnyWorkerRunning(); }
    // Hands a window message to the dialog as the window system does.
    static bool DeliverNative(RUZuroRuzaza& dialog, platform::WindowMessage message)
    {
        // The event type is the name Qt gives to Windows messages. The message is a local copy
        // whose address is valid only during the call, and the result value is dropped: the caller
        // learns only whether the dialog handled the message.
        long result = 0;
        return dialog.nativeEvent(QByteArrayLiteral("windows_generic_MSG"), &message, &result);
    }
    // Waits until every worker has ended and lets the dialog see their ends.
    static void WaitForWorkers(RUZuroRuzaza& dialog)
    {
        // The list can hold null entries for workers that were not started.
        for (QThread* worker : dialog.AllWorkers()) {
            if (worker != nullptr)
                WaitForWorker(worker);
        }
        // Signals from a worker thread are queued for the dialog's thread, so a finished worker
        // has not yet changed the dialog. Without this step a test would read the old state, and
        // the late signal could overwrite what the test sets next.
        QCoreApplication::processEvents();
    }

private:
    const RUZuroRuzaza& m_dialog;
};
