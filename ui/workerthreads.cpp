/*
 * Runs engine operations on worker threads, one per run. Each run holds its worker's mutex, waits
 * for its predecessors and only then calls the engine; waiters join the thread first and then pass
 * through the same mutex.
 */
#include "ui/workerthreads.h"

#include "engine/talvoupdateimp.h"

#include <utility>

// The dialog starts and configures its workers on the GUI thread only, so a worker found not
// running stays so until that thread starts it.
bool CEngineThread::SetUpdateImp(CTalvoUpdateImp* pUpdateImp)
{
    if (isRunning())
        return false;
    m_pUpdateImp = pUpdateImp;
    return true;
}

bool CEngineThread::SetUpdateMode(bool bUpdateMode)
{
    if (isRunning())
        return false;
    m_bUpdateMode = bUpdateMode;
    return true;
}

bool CEngineThread::SetPredecessors(std::vector<QThread*> predecessors)
{
    if (isRunning())
        return false;
    m_predecessors = std::move(predecessors);
    return true;
}

bool CEngineThread::WaitForRun(unsigned long ms)
{
    // A timeout returns before the mutex is touched, so a run still holding it cannot stretch the
    // wait beyond ms.
    if (!wait(ms))
        return false;
    const std::lock_guard<std::mutex> ended(m_runMutex);
    return true;
}

bool WaitForWorker(QThread* worker, unsigned long ms)
{
    // The cast yields null for other threads, which get the plain wait; worker itself must not be
    // null.
    if (auto* engineWorker = qobject_cast<CEngineThread*>(worker))
        return engineWorker->WaitForRun(ms);
    return worker->wait(ms);
}

void CEngineThread::WaitForPredecessors()
{
    // Each wait has no time limit, so workers must not list each other as predecessors.
    for (QThread* predecessor : m_predecessors) {
        if (predecessor != nullptr && predecessor != this)
            WaitForWorker(predecessor);
    }
}

void CQThread::run()
{
    // Declared first so that it is released last, on the early return too.
    const RunScope scope(*this);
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
    const RunScope scope(*this);
    WaitForPredecessors();
    if (m_pUpdateImp != nullptr && m_bUpdateMode)
        m_pUpdateImp->CheckUpdate();
}

void CQThreadCalNeedSpace::run()
{
    const RunScope scope(*this);
    WaitForPredecessors();
    // The answer is dropped with this local when the run ends.
    QString needSpace;
    if (m_pUpdateImp != nullptr)
        m_pUpdateImp->QueryNeedSpace(needSpace);
}
