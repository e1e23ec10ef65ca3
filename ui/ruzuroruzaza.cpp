/*
 * Builds the main dialog, holds its mode and folders, and tears it down. The constructor only
 * prepares texts, the proposed install path and the widgets; the engine pointer stays null until
 * later. The caller then sets the folders and the mode and calls InitDialog(), which lays out the
 * widgets before it sets up the engine. Qt deletes the child widgets, while the engine, the log
 * and the zoom helper are deleted by the destructor.
 */
#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "support/talvolog.h"
#include "ui/fonts.h"
#include "ui/installfolder.h"
#include "ui/resources.h"
#include "ui/screenautozoom.h"
#include "ui/updatebtn.h"
#include "ui/workerthreads.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

namespace {

// Characters that the local 8-bit encoding lacks are lost here, so the result suits only code that
// reads it back with the same encoding.
std::string Local8Bit(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// The bar takes percentages, 0 to 100, and starts at 0; its own text is off.
QProgressBar* NewProgressBar(QWidget* parent, const QString& styleSheet)
{
    auto* bar = new QProgressBar(parent);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(styleSheet);
    return bar;
}

// A null name leaves the object name empty, for a button that is named later.
TLUpdateBtn* NewButton(QWidget* parent, const char* objectName)
{
    auto* button = new TLUpdateBtn(parent);
    if (objectName != nullptr)
        button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

// The install path is settled in two steps. DefaultInstallPath() swaps the leading "D:/" for the
// home or root folder, so the default becomes "Program Files/Mirabo" below it; Proposed() then
// keeps that or falls back to the user's own programs folder.
RUZuroRuzaza::RUZuroRuzaza(QWidget* parent)
    : QDialog(parent),
      m_strInstallTip(Local8Bit(QStringLiteral("软件将被安装到以下列出的文件夹中。如需更改路径可以键入新的地址，或\r\n"
                                               "点击“更改”选择现有文件夹。"))),
      m_strCaption(Local8Bit(QStringLiteral("Mirabo TalvoInfo"))),
      m_strShortcutTip(Local8Bit(QStringLiteral("快捷方式名称: （可键入新名称）"))),
      m_strPathTip(Local8Bit(QStringLiteral("安装路径："))),
      m_strGB(QStringLiteral("GB")),
      m_strMB(QStringLiteral("MB")),
      m_strNeedSpaceTip(QStringLiteral("所需空间：")),
      m_strFreeSpaceTip(QStringLiteral("选定驱动器的可用空间：")),
      m_strInstallPath(installfolder::Proposed(QString::fromLocal8Bit(DefaultInstallPath("D:/Program Files/Mirabo").c_str()))),
      m_strNeedSpace(QStringLiteral("500"))
{
    EnsureResourcesLoaded();
    EnsureChineseFontSubstitution();
    CreateWidgets();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RUZuroRuzazaClass"));
    setWindowTitle(QStringLiteral("RUZuroRuzaza"));
    m_pScreenZoom = new TLScreenAutoZoom(nullptr);
}

// The engine is deleted before the log it writes to, and only once no worker uses it.
RUZuroRuzaza::~RUZuroRuzaza()
{
    ReleaseWorkers();
    // Both pointers are still null when the dialog ends before they were set; delete accepts that.
    delete m_pUpdateImp;
    m_pUpdateImp = nullptr;
    delete m_pLog;
    m_pLog = nullptr;
    delete m_pScreenZoom;
}

void RUZuroRuzaza::CreateWidgets()
{
    // Moving a line here changes what covers what: the title strip must come before its label and
    // close icon, or it would hide them.
    m_pFileListEdit = new QTextEdit(this);
    m_pFileListEdit->setReadOnly(true);
    m_pCaptionLabel = new QLabel(this);
    m_pInstallTipLabel = new QLabel(this);
    m_pSpaceLabel = new QLabel(this);
    m_pShortcutLabel = new QLabel(this);
    m_pPathLabel = new QLabel(this);
    m_pPathEdit = new QLineEdit(this);
    m_pShortcutEdit = new QLineEdit(this);
    m_pSelectPathBtn = NewButton(this, "SeclectInstallPath");
    m_pSelectPathBtn->setText(QStringLiteral("更改"));
    m_pStartBtn = NewButton(this, "startdownload");
    m_pUpdateBtn = NewButton(this, "update");
    m_pCloseBtn = NewButton(this, nullptr); // named by the layout step, after the mode is known
    m_pFinishBtn = NewButton(this, "finished");
    m_pUpdateProgress = NewProgressBar(
        this, QStringLiteral("QProgressBar::chunk {\t\t\t\tbackground-color: #6780D1;\t\t\t\t}"));
    m_pInstallProgress = NewProgressBar(
        this, QStringLiteral("QProgressBar::chunk {\t\t\tbackground-color: #6780D1;\t\t\t}"));
    m_pTitleBar = new QLabel(this);
    m_pTitleLabel = new QLabel(this);
    m_pCloseIconBtn = new QPushButton(this);
}

void RUZuroRuzaza::SetAppDir(const QString& strAppDir)
{
    m_strAppDir = strAppDir;
}

void RUZuroRuzaza::SetClientDir(const QString& strClientDir)
{
    m_strClientDir = strClientDir;
}

// Call this before InitDialog(), since the layout step names the close button according to the
// mode. The title label already exists by then, as the constructor made it.
void RUZuroRuzaza::SetUpdateMode(bool bUpdateMode)
{
    m_bUpdateMode = bUpdateMode;
    m_pTitleLabel->setText(bUpdateMode ? QStringLiteral("升级程序") : QStringLiteral("Mirabo安装程序"));
}

void RUZuroRuzaza::InitDialog()
{
    InitLayout();
    InitEngine();
}
