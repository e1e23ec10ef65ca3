#include "ui/workerthreads.h"

#include "engine/talvoupdateimp.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

// The check worker runs the engine's check in update mode only; the space worker always asks.
TEST(WorkerThreads, EachWorkerRunsItsOperationOnItsOwnThread)
{
    CTalvoUpdateImp engine;
    QSignalSpy checkStarts(&engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START);
    QSignalSpy failures(&engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL);
    for (bool bUpdateMode : {false, true}) {
        CQThreadCheckUpdate check;
        check.SetUpdateImp(&engine);
        check.SetUpdateMode(bUpdateMode);
        check.start(QThread::InheritPriority);
        ASSERT_TRUE(check.wait(10000));
        EXPECT_EQ(checkStarts.count(), bUpdateMode ? 1 : 0);
    }
    // Without a downloader the check fails at once and says so.
    EXPECT_EQ(failures.count(), 1);
}

// A worker given predecessors calls the engine only once they have all ended: the install after
// the question waits for the run that asked, which the engine would otherwise refuse as a second
// operation.
TEST(WorkerThreads, AWorkerStartsItsOperationOnlyAfterItsPredecessors)
{
    CTalvoUpdateImp engine;
    QSemaphore release;
    std::unique_ptr<QThread> asking(QThread::create([&release] { release.acquire(); }));
    std::unique_ptr<QThread> idle(QThread::create([] {}));
    asking->start();

    QSignalSpy checkStarts(&engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START);
    CQThreadCheckUpdate check;
    check.SetUpdateImp(&engine);
    check.SetUpdateMode(true);
    check.SetPredecessors({asking.get(), idle.get(), nullptr, &check});
    check.start(QThread::InheritPriority);
    EXPECT_FALSE(check.wait(300)) << "it waits while a predecessor runs";
    EXPECT_EQ(checkStarts.count(), 0);

    release.release();
    ASSERT_TRUE(check.wait(10000)) << "a predecessor never started and the worker itself are no reason to wait";
    EXPECT_EQ(checkStarts.count(), 1);
    EXPECT_TRUE(asking->wait(1000));
}

// A running worker is not configured again: its own thread reads its fields. Set while it waits
// for a predecessor, another engine, another mode and other predecessors change nothing; it runs
// with what it was started with.
TEST(WorkerThreads, ARunningWorkerKeepsTheConfigurationItWasStartedWith)
{
    CTalvoUpdateImp engine;
    CTalvoUpdateImp otherEngine;
    QSemaphore release;
    std::unique_ptr<QThread> asking(QThread::create([&release] { release.acquire(); }));
    asking->start();

    QSignalSpy checkStarts(&engine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START);
    QSignalSpy otherCheckStarts(&otherEngine, &CTalvoUpdateImp::SIGNAL_CHECKUPDATE_START);
    CQThreadCheckUpdate check;
    ASSERT_TRUE(check.SetUpdateImp(&engine));
    ASSERT_TRUE(check.SetUpdateMode(true));
    ASSERT_TRUE(check.SetPredecessors({asking.get()}));
    check.start(QThread::InheritPriority);
    ASSERT_TRUE(check.isRunning());

    const bool engineTaken = check.SetUpdateImp(&otherEngine);
    const bool modeTaken = check.SetUpdateMode(false);
    const bool predecessorsTaken = check.SetPredecessors({});
    EXPECT_FALSE(check.wait(200)) << "it still waits for the predecessor it was started with";
    release.release();
    ASSERT_TRUE(check.wait(10000));
    ASSERT_TRUE(asking->wait(1000));

    EXPECT_FALSE(engineTaken);
    EXPECT_FALSE(modeTaken);
    EXPECT_FALSE(predecessorsTaken);
    EXPECT_EQ(checkStarts.count(), 1);
    EXPECT_EQ(otherCheckStarts.count(), 0);

    // Ended, it takes a new configuration for its next start.
    EXPECT_TRUE(check.SetUpdateImp(&otherEngine));
}
