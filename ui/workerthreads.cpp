#include "ui/workerthreads.h"

#include "engine/talvoupdateimp.h"

void CEngineThread::WaitForPredecessors()
{
    for (QThread* predecessor : m_predecessors) {
        if (predecessor != nullptr && predecessor != this)
            predecessor->wait();
    }
}

void CQThread::run()
{
    WaitForPredecessors();
    if (m_pUpdateImp == nullptr)
        return;
    if (m_bUpdateMode)
        m_pUpdateImp->UpdateRun();
    else
        m_pUpdateImp->Load();
}

void CQThreadCheckUpdate::run()
{
    WaitForPredecessors();
    if (m_pUpdateImp != nullptr && m_bUpdateMode)
        m_pUpdateImp->CheckUpdate();
}

void CQThreadCalNeedSpace::run()
{
    WaitForPredecessors();
    QString needSpace;
    if (m_pUpdateImp != nullptr)
        m_pUpdateImp->QueryNeedSpace(needSpace);
}
