#include "ui/ruzuroruzaza.h"

#include "app/workerthreads.h"

#include <QCoreApplication>

namespace {

// The kept workers are made at their first use and reused; starting one that still runs does
// nothing, so a second click does not start a second run.
template <typename Thread>
void StartKeptWorker(Thread*& worker, CTalvoUpdateImp* engine, bool bUpdateMode)
{
    if (worker == nullptr)
        worker = new Thread();
    worker->SetUpdateImp(engine);
    worker->SetUpdateMode(bUpdateMode);
    worker->start(QThread::InheritPriority);
}

} // namespace

void RUZuroRuzaza::OnUpdateClientBtnClicked()
{
    StartKeptWorker(m_pUpdateThread, m_pUpdateImp, m_bUpdateMode);
}

void RUZuroRuzaza::ForceUpdate()
{
    StartKeptWorker(m_pForceThread, m_pUpdateImp, m_bUpdateMode);
}

void RUZuroRuzaza::CheckUpdate()
{
    StartKeptWorker(m_pCheckThread, m_pUpdateImp, m_bUpdateMode);
}

// Ends the workers' lives before the engine's. A worker blocked on a progress message waits for
// this thread, so events are handled while waiting for it.
void RUZuroRuzaza::ReleaseWorkers()
{
    std::vector<QThread*> workers = m_oneShotWorkers;
    workers.insert(workers.end(), {m_pUpdateThread, m_pForceThread, m_pCheckThread});
    for (QThread* worker : workers)
        while (worker != nullptr && !worker->wait(20))
            QCoreApplication::processEvents();
    for (QThread* worker : workers)
        delete worker;
    m_oneShotWorkers.clear();
    m_pUpdateThread = m_pForceThread = nullptr;
    m_pCheckThread = nullptr;
}
