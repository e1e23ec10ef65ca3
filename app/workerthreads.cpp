/*
 * The run() bodies of the workers: each makes one engine call on its own thread and does nothing
 * without an engine, so SetUpdateImp must precede start().
 */
#include "app/workerthreads.h"

#include "engine/talvoupdateimp.h"

CQThread::CQThread(QObject* parent) : QThread(parent) {}

void CQThread::run()
{
    if (m_pUpdateImp == nullptr)
        return;
    if (m_bUpdateMode)
        m_pUpdateImp->UpdateRun();
    else
        m_pUpdateImp->Load();
}

CQThreadCheckUpdate::CQThreadCheckUpdate() : QThread(nullptr) {}

void CQThreadCheckUpdate::run()
{
    if (m_pUpdateImp != nullptr && m_bUpdateMode)
        m_pUpdateImp->CheckUpdate();
}

CQThreadCalNeedSpace::CQThreadCalNeedSpace() : QThread(nullptr) {}

void CQThreadCalNeedSpace::run()
{
    if (m_pUpdateImp != nullptr)
        m_pUpdateImp->QueryNeedSpace(QString());
}
