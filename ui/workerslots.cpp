#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "ui/workerthreads.h"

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

// Ends the workers' lives before the engine's. The engine's signals no longer reach the dialog
// and calls already queued for it are dropped; a worker blocked on a progress message waits for
// this thread, so other events are handled while waiting. The members are read again each round.
void RUZuroRuzaza::ReleaseWorkers()
{
    if (m_pUpdateImp != nullptr)
        m_pUpdateImp->disconnect(this);
    const auto allWorkers = [this] {
        std::vector<QThread*> workers = m_oneShotWorkers;
        workers.insert(workers.end(), {m_pUpdateThread, m_pForceThread, m_pCheckThread});
        return workers;
    };
    for (bool running = true; running;) {
        running = false;
        for (QThread* worker : allWorkers())
            running = running || (worker != nullptr && !worker->wait(20));
        if (running) {
            // Answers already queued for the dialog would open boxes or start runs now.
            QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
            QCoreApplication::processEvents();
        }
    }
    for (QThread* worker : allWorkers())
        delete worker;
    m_oneShotWorkers.clear();
    m_pUpdateThread = m_pForceThread = nullptr;
    m_pCheckThread = nullptr;
}
