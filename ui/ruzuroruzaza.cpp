#include "ui/ruzuroruzaza.h"

#include "support/talvolog.h"
#include "ui/resources.h"
#include "ui/screenautozoom.h"

#include <QLabel>

RUZuroRuzaza::RUZuroRuzaza(QWidget* parent) : QDialog(parent)
{
    EnsureResourcesLoaded();
    m_pTitleBar = new QLabel(this);
    m_pTitleLabel = new QLabel(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RUZuroRuzazaClass"));
    setWindowTitle(QStringLiteral("RUZuroRuzaza"));
    m_pScreenZoom = new TLScreenAutoZoom(nullptr);
}

RUZuroRuzaza::~RUZuroRuzaza()
{
    delete m_pLog;
    m_pLog = nullptr;
    delete m_pScreenZoom;
}

void RUZuroRuzaza::SetAppDir(const QString& strAppDir)
{
    m_strAppDir = strAppDir;
}

void RUZuroRuzaza::SetClientDir(const QString& strClientDir)
{
    m_strClientDir = strClientDir;
}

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
