#include "ui/ruzuroruzaza.h"

#include "engine/talvoupdateimp.h"
#include "ui/updatebtn.h"
#include "ui/workerthreads.h"

#include <QCoreApplication>

// A kept worker that still runs is left alone: it is on its run already, and its fields are read
// by its own thread. The engine refuses a run started on another worker meanwhile.
template <typename Thread>
void RUZuroRuzaza::StartKeptWorker(Thread*& worker, std::vector<QThread*> predecessors)
{
    if (worker == nullptr) {
        worker = new Thread();
        WatchWorker(worker);
    }
    if (worker->isRunning())
        return;
    worker->SetUpdateImp(m_pUpdateImp);
    worker->SetUpdateMode(m_bUpdateMode);
    worker->SetPredecessors(std::move(predecessors));
    worker->start(QThread::InheritPriority);
    HoldUpdateButtonDuringRun();
}

void RUZuroRuzaza::OnUpdateClientBtnClicked()
{
    if (!UpdateRunInvited())
        return;
    m_bRunActive = true;
    StartKeptWorker(m_pUpdateThread);
}

void RUZuroRuzaza::ForceUpdate()
{
    StartKeptWorker(m_pForceThread);
}

void RUZuroRuzaza::CheckUpdate()
{
    StartKeptWorker(m_pCheckThread);
}

// The run that asked has emitted its question and is ending; the install waits for it, so the
// engine takes it as the next operation, not as a second one.
void RUZuroRuzaza::InstallAfterQuestion()
{
    m_bRunActive = true;
    StartKeptWorker(m_pInstallThread, {m_pUpdateThread, m_pForceThread, m_pCheckThread});
}

// Queued from the worker's thread: by the time it arrives the worker no longer counts as running.
void RUZuroRuzaza::WatchWorker(QThread* worker)
{
    connect(worker, &QThread::finished, this, [this] { OnWorkerFinished(); });
}

void RUZuroRuzaza::OnWorkerFinished()
{
    if (!AnyWorkerRunning())
        m_bRunActive = false;
    OfferUpdateButtonAfterRun();
    update();
}

std::vector<QThread*> RUZuroRuzaza::AllWorkers() const
{
    std::vector<QThread*> workers = m_oneShotWorkers;
    workers.insert(workers.end(), {m_pUpdateThread, m_pForceThread, m_pCheckThread, m_pInstallThread});
    return workers;
}

bool RUZuroRuzaza::AnyWorkerRunning() const
{
    for (QThread* worker : AllWorkers()) {
        if (worker != nullptr && worker->isRunning())
            return true;
    }
    return false;
}

bool RUZuroRuzaza::RunUnderWay() const
{
    return m_bRunActive || AnyWorkerRunning();
}

// While a run is under way the update button stays disabled, whatever the state's rules say:
// the server's description of a forced update arrives before its run has signalled its start,
// and a failure arrives before its worker has ended.
void RUZuroRuzaza::HoldUpdateButtonDuringRun()
{
    if (RunUnderWay())
        m_pUpdateBtn->setEnabled(false);
}

bool RUZuroRuzaza::UpdateRunInvited() const
{
    const bool invited =
        m_nUpdateState == UpdateFound || m_nUpdateState == UpdateFailed || m_nUpdateState == InstallDeferred;
    return m_nPageState == UpdatePage && invited && !RunUnderWay();
}

// Once no run is under way the button is offered again where the state invites a run.
void RUZuroRuzaza::OfferUpdateButtonAfterRun()
{
    if (UpdateRunInvited())
        m_pUpdateBtn->setEnabled(true);
}

// Ends the workers' lives before the engine's. The engine's and the workers' signals no longer
// reach the dialog and calls already queued for it are dropped; a worker blocked on a progress
// message waits for this thread, so other events are handled while waiting. The members are read
// again each round.
void RUZuroRuzaza::ReleaseWorkers()
{
    if (m_pUpdateImp != nullptr)
        m_pUpdateImp->disconnect(this);
    for (QThread* worker : AllWorkers()) {
        if (worker != nullptr)
            worker->disconnect(this);
    }
    for (bool running = true; running;) {
        running = false;
        for (QThread* worker : AllWorkers())
            running = running || (worker != nullptr && !WaitForWorker(worker, 20));
        if (running) {
            // Answers already queued for the dialog would open boxes or start runs now.
            QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
            QCoreApplication::processEvents();
        }
    }
    for (QThread* worker : AllWorkers())
        delete worker;
    m_oneShotWorkers.clear();
    m_pUpdateThread = m_pForceThread = m_pInstallThread = nullptr;
    m_pCheckThread = nullptr;
}
