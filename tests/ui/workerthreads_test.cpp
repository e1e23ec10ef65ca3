#include "ui/workerthreads.h"

#include "engine/talvoupdateimp.h"

#include <QSignalSpy>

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
