#pragma once

#include <QThread>

#include <climits>
#include <mutex>
#include <vector>

class CTalvoUpdateImp;

// Each worker runs one engine operation on its own thread and ends; the operation reports
// through the engine's signals. The engine is borrowed.
class CEngineThread : public QThread
{
    Q_OBJECT
public:
    explicit CEngineThread(QObject* parent = nullptr) : QThread(parent) {}
    // A worker is configured only while it does not run: its own thread reads these fields then.
    // Each setter called on a running worker changes nothing and returns false.
    bool SetUpdateImp(CTalvoUpdateImp* pUpdateImp);
    bool SetUpdateMode(bool bUpdateMode);
    // Workers that must have ended before this one calls the engine, which takes one operation at
    // a time: the worker that asked the install question is still on its way out when the answer
    // comes, and the space query may still run when the install starts. Borrowed; this worker
    // itself and workers never started are no reason to wait.
    bool SetPredecessors(std::vector<QThread*> predecessors);

    // QThread::wait, and then what the run did is ordered before the return through a standard
    // mutex as well: QThread signals its end through a futex that ThreadSanitizer does not see,
    // and the waiter goes on to read or free what the run touched.
    bool WaitForRun(unsigned long ms = ULONG_MAX);

protected:
    // Held by run() from its start to its end.
    class RunScope
    {
    public:
        explicit RunScope(CEngineThread& worker) : m_lock(worker.m_runMutex) {}

    private:
        std::lock_guard<std::mutex> m_lock;
    };

    void WaitForPredecessors();

    CTalvoUpdateImp* m_pUpdateImp = nullptr;
    bool m_bUpdateMode = false;

private:
    std::vector<QThread*> m_predecessors;
    std::mutex m_runMutex;
};

// WaitForRun for the dialog's workers, QThread::wait for any other thread.
bool WaitForWorker(QThread* worker, unsigned long ms = ULONG_MAX);

// The update run in update mode, the install run otherwise.
class CQThread : public CEngineThread
{
    Q_OBJECT
public:
    explicit CQThread(QObject* parent = nullptr) : CEngineThread(parent) {}

protected:
    void run() override;
};

// The update check; nothing outside update mode.
class CQThreadCheckUpdate : public CEngineThread
{
    Q_OBJECT
public:
    CQThreadCheckUpdate() : CEngineThread(nullptr) {}

protected:
    void run() override;
};

// The query for the space an installation needs; the mode plays no part.
class CQThreadCalNeedSpace : public CEngineThread
{
    Q_OBJECT
public:
    CQThreadCalNeedSpace() : CEngineThread(nullptr) {}

protected:
    void run() override;
};
