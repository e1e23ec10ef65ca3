#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "platform/processend.h"
#include "platform/shell.h"
#include "platform/windowmessage.h"
#include "support/talvolog.h"
#include "ui/messagebox.h"
#include "ui/updatebtn.h"

#include <QDir>
#include <QProgressBar>

// How the pages follow the engine and the user. The engine's signals arrive queued from its
// workers; every change of state is shown by the next repaint.

void RUZuroRuzaza::OnReceiveInstallFail(QString errMsg)
{
    m_bRunActive = false;
    m_strErrMsg = errMsg;
    if (m_bUpdateMode)
        m_nUpdateState = UpdateFailed;
    else
        m_nPageState = InstallFailed;
    update();
}

void RUZuroRuzaza::OnCheckUpdateEnd() {}
void RUZuroRuzaza::OnCheckUpdateStart() {}

// The engine hands the list over with the signal; the dialog keeps its texts and frees it.
void RUZuroRuzaza::OnDisplayUpdateFile(std::vector<QString>* VecFiles)
{
    if (VecFiles == nullptr) {
        m_nUpdateState = UpToDate;
    } else {
        m_nUpdateState = VecFiles->empty() ? UpToDate : UpdateFound;
        m_updateFileNames.insert(m_updateFileNames.end(), VecFiles->begin(), VecFiles->end());
        // Enabled once the check has ended; a forced update sends its description from inside
        // its run, which keeps the button disabled until the run ends.
        m_pUpdateBtn->setEnabled(!RunUnderWay());
    }
    delete VecFiles;
    update();
}

void RUZuroRuzaza::OnDisplayProgress() {}

void RUZuroRuzaza::OnEndDownload()
{
    m_bDownloading = false;
    update();
}

void RUZuroRuzaza::OnReceiveUpdateFiles() {}

void RUZuroRuzaza::OnReceiveInstallStart()
{
    if (m_nPageState != UpdatePage)
        return;
    m_nUpdateState = Updating;
    update();
}

void RUZuroRuzaza::OnReceiveInstallSuccess(QString exePath)
{
    const QByteArray file = QDir::toNativeSeparators(exePath).toLocal8Bit();
    const int separator = file.lastIndexOf(QDir::separator().toLatin1());
    const QByteArray dir = separator >= 0 ? file.left(separator) : QByteArray();
    if (m_nPageState == UpdatePage) {
        if (TLMessageBox::Ask(QStringLiteral("UpdateSucceed"), QStringLiteral("升级成功")) == 0)
            StartClient(file, dir);
        platform::EndProcess(0);
        return;
    }
    m_nPageState = InstallSucceeded;
    update();
    m_strClientExe = file.toStdString();
    m_strClientExeDir = dir.toStdString();
}

// The shell's own result of 32 or less is its error code; the thread's last error need not be
// set by a failed start.
void RUZuroRuzaza::StartClient(const QByteArray& file, const QByteArray& dir)
{
    const int result = platform::ShellOpen(file, dir);
    if (result <= 32 && m_pLog != nullptr)
        m_pLog->Trace(1, "GetLastError: %d", result);
}

void RUZuroRuzaza::OnStartDownload()
{
    m_bDownloading = true;
    m_nLastPercent = 0;
    m_nDownloadedBytes = 0;
}

void RUZuroRuzaza::OnReceiveUpdateStart()
{
    m_bRunActive = true;
    HoldUpdateButtonDuringRun();
}

void RUZuroRuzaza::OnUpdateDownloadProgress(int value)
{
    (m_bUpdateMode ? m_pUpdateProgress : m_pInstallProgress)->setValue(value);
}

void RUZuroRuzaza::reject()
{
    OnQuitDialog();
}

void RUZuroRuzaza::OnQuitDialog()
{
    QString question;
    switch (m_nPageState) {
    case InstallSucceeded:
        StartClient(QByteArray::fromStdString(m_strClientExe), QByteArray::fromStdString(m_strClientExeDir));
        platform::EndProcess(0);
        return;
    case InstallFailed:
        platform::EndProcess(0);
        return;
    case UpdatePage:
        question = m_nUpdateState == Updating ? QStringLiteral("升级未完成，此时退出会升级失败，是否取消升级？")
                                              : QStringLiteral("升级未完成，是否取消升级？");
        break;
    default:
        question = QStringLiteral("安装未完成，是否取消安装？");
        break;
    }
    if (TLMessageBox::Ask(QStringLiteral("isQuitDialog"), question) == 1)
        platform::EndProcess(0);
}

void RUZuroRuzaza::OnTipInstall()
{
    const int answer = TLMessageBox::Ask(QStringLiteral("TipInstall"), QStringLiteral("下载完成,是否安装更新程序?"));
    m_pUpdateImp->SetInstallNow(true);
    m_bRunActive = false; // the run that asked is ending
    if (answer == 2) {
        if (m_nPageState == UpdatePage) {
            m_nUpdateState = InstallDeferred;
            update();
        }
        // The deferred install starts from the update button, once the run that asked has ended.
        m_pUpdateBtn->setEnabled(!RunUnderWay());
        return;
    }
    // The install runs on a worker, with the same signals in the same order, so the window
    // keeps painting meanwhile.
    InstallAfterQuestion();
}

// Byte counts of a running download; the bar fills up to 90 % in steps of at least 9 %.
bool RUZuroRuzaza::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    platform::WindowMessage msg;
    if (!platform::ReadWindowMessage(eventType, message, &msg) || msg.message != WM_DOWNLOADPROGRESS ||
        !m_bDownloading)
        return QDialog::nativeEvent(eventType, message, result);
    m_nDownloadedBytes += static_cast<qint64>(msg.wParam);
    const qint64 total = m_pUpdateImp != nullptr ? m_pUpdateImp->m_totalDownloadSize : 0;
    if (total <= 0)
        return false; // nothing to relate the bytes to
    const int percent = static_cast<int>(m_nDownloadedBytes * 100 / total);
    if (percent >= m_nLastPercent + 10) {
        m_nLastPercent = percent;
        (m_bUpdateMode ? m_pUpdateProgress : m_pInstallProgress)->setValue(percent * 9 / 10);
    }
    return false;
}
