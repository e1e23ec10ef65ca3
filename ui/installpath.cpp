#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "platform/files.h"
#include "support/talvolog.h"
#include "ui/installfolder.h"
#include "ui/messagebox.h"
#include "ui/workerthreads.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

const char kUpdaterVersion[] = "1.0.0.1";

// Makes the folder when it is missing; true when it was missing.
bool CreateWhenMissing(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return false;
    QDir().mkpath(folder);
    return true;
}

} // namespace

void RUZuroRuzaza::SelectInstallPath()
{
    if (!OnInstallPage())
        return; // a click queued behind the start of the installation
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("请选择安装路径"), QString(), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) {
        m_strInstallPath = chosen;
        m_pPathEdit->setText(chosen);
    }
    m_strFreeSpace = QString::number(GetDiskFreeGB(DriveRoot(m_strInstallPath)));
    RebuildSpaceLine();
}

void RUZuroRuzaza::OnPathLineEditTextChanged()
{
    m_strInstallPath = m_pPathEdit->text();
}

void RUZuroRuzaza::CalNeedSpace(QString strSize)
{
    m_strNeedSpace = strSize;
    RebuildSpaceLine();
}

void RUZuroRuzaza::MakeUniqueInstallDir()
{
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = m_strInstallPath + QStringLiteral("/Mirabo") + QString::number(i);
        if (QFileInfo::exists(candidate))
            continue;
        m_strInstallPath = candidate;
        QDir().mkpath(candidate);
        return;
    }
}

// The path must name a folder on a local fixed disk: an absolute path here, where Windows asks
// for a drive letter and a colon.
QString RUZuroRuzaza::InstallPathProblem() const
{
    if (m_strInstallPath.isEmpty())
        return QStringLiteral("路径为空,请选取路径进行安装");
    const QByteArray local = m_strInstallPath.toLocal8Bit();
    if (local.isEmpty() || !QDir::isAbsolutePath(m_strInstallPath) || !IsFixedDrive(m_strInstallPath))
        return QStringLiteral("无效的磁盘路径，请重新选择");
    // Refused before anything is made or fetched: a longer one would fail at the unpacking.
    if (!installfolder::IsShortEnough(m_strInstallPath))
        return QStringLiteral("安装路径过长，请选择较短的路径");
    return QString();
}

void RUZuroRuzaza::OnDownloadClientBtnClicked()
{
    if (!OnInstallPage())
        return; // the installation has started: a second click must not go one folder deeper
    const QString problem = InstallPathProblem();
    if (!problem.isEmpty()) {
        TLMessageBox::Ask(QStringLiteral("changeInstallPath"), problem);
        return;
    }
    const QString chosen = m_strInstallPath;
    CreateWhenMissing(m_strInstallPath);
    m_strInstallPath += QStringLiteral("/Mirabo");
    if (!CreateWhenMissing(m_strInstallPath)) {
        m_strInstallPath += QStringLiteral("/Mirabo");
        if (!CreateWhenMissing(m_strInstallPath))
            MakeUniqueInstallDir();
    }
    // A folder the user may not create or write (a system folder for a standard user) would
    // fail only after the download: the user chooses another one now.
    if (!platform::CanWriteIn(m_strInstallPath)) {
        m_strInstallPath = chosen;
        TLMessageBox::Ask(QStringLiteral("changeInstallPath"), QStringLiteral("无法在此路径创建或写入文件，请更换安装路径"));
        return;
    }
    if (!(m_strFreeSpace.toDouble() * 1024 > m_strNeedSpace.toDouble())) {
        TLMessageBox::Ask(QStringLiteral("changeInstallPath"), QStringLiteral("安装路径空间不足，请更换到空间充足的路径"));
        return;
    }
    StartInstallRun();
}

// The log goes into the installation folder; then the engine gets the folder and the name and
// the install run starts on a worker of its own.
void RUZuroRuzaza::StartInstallRun()
{
    const QString logFolder = m_strInstallPath + QStringLiteral("/DownUpdateLog");
    const QByteArray nativeLogFolder = QDir::toNativeSeparators(logFolder).toLocal8Bit();
    QDir().mkpath(logFolder);
    if (m_pLog == nullptr)
        m_pLog = new Talvo_Log(1);
    m_pLog->SetMainDir(nativeLogFolder.constData());
    m_pLog->Init("RUZuroRuzaza", 1000);
    // Handed over set up: the space query may log through the engine from now on.
    m_pUpdateImp->SetLog(m_pLog);
    m_pLog->Trace(3, "update version: [%s]", kUpdaterVersion);
    m_pLog->Trace(3, "logPath: %s", nativeLogFolder.constData());

    m_pUpdateImp->SetInstallPath(m_strInstallPath);
    m_pUpdateImp->SetProductName(m_pShortcutEdit->text());
    m_nPageState = Installing;
    update();

    auto* installRun = new CQThread(nullptr);
    installRun->SetUpdateImp(m_pUpdateImp);
    installRun->SetUpdateMode(m_bUpdateMode);
    installRun->SetPredecessors(m_oneShotWorkers); // the space query may still be asking
    WatchWorker(installRun);
    m_oneShotWorkers.push_back(installRun);
    installRun->start(QThread::InheritPriority);
}
