#include "engine/talvoupdateimp.h"

#include "common/logcapture.h"
#include "common/scriptedserver.h"
#include "common/testsupport.h"
#include "download/httpdownloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::ReadRequest;
using testsupport::Send;
using testsupport::HoldOpen;

namespace {

const int kListMetaType = qRegisterMetaType<std::vector<QString>*>();

// An engine in update mode whose first server query is held open by the server, so that the
// check started on a worker stays under way while the test starts other operations.
class OperationGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Listening());
        const QString client = m_tmp.path() + "/Mirabo/1.0";
        testsupport::WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\nval=isNewDirStructure\n");
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(client + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(client);
        const std::string address = "http://127.0.0.1:" + std::to_string(m_server.Port());
        ASSERT_EQ(m_engine.InitUpdate("7", address, 0, m_log.Log()), 0);
        m_engine.m_pDownloader->SetTimings({2000, 10});
    }

    // Every signal of the engine, counted from any thread.
    int Emissions() const
    {
        int count = 0;
        for (const auto& spy : m_spies)
            count += spy->count();
        return count;
    }

    static std::unique_ptr<QThread> StartCheck(CTalvoUpdateImp& engine)
    {
        std::unique_ptr<QThread> worker(QThread::create([&engine] { engine.CheckUpdate(); }));
        worker->start();
        return worker;
    }

    QTemporaryDir m_tmp;
    // The held query, then a plain refusal for the check admitted after it.
    testsupport::ScriptedServer m_server{
        {{ReadRequest(), HoldOpen(1500)},
         {ReadRequest(), Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")}}};
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    std::vector<std::unique_ptr<QSignalSpy>> m_spies = [this] {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (int i = m_engine.metaObject()->methodOffset(); i < m_engine.metaObject()->methodCount(); ++i) {
            if (m_engine.metaObject()->method(i).methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(&m_engine, m_engine.metaObject()->method(i)));
        }
        return spies;
    }();
};

struct RefusedCase
{
    const char* name;
    std::function<int(CTalvoUpdateImp&)> start;
};

} // namespace

// While a check runs on its worker, every long operation started from another thread is refused
// at once: a log line naming it, -1, no signal, no change of the engine's paths or flags, and no
// request to the server. Once the check has ended the next operation is admitted.
TEST_F(OperationGuardTest, OperationsFromOtherThreadsAreRefusedWhileOneRuns)
{
    const std::vector<RefusedCase> cases = {
        {"CheckUpdate", [](CTalvoUpdateImp& engine) { return engine.CheckUpdate(); }},
        {"UpdateRun", [](CTalvoUpdateImp& engine) { return engine.UpdateRun(); }},
        {"InstallFiles", [](CTalvoUpdateImp& engine) { return engine.InstallFiles(); }},
        {"Load", [](CTalvoUpdateImp& engine) { return engine.Load(); }},
        {"QueryNeedSpace",
         [](CTalvoUpdateImp& engine) {
             QString needSpace = "unchanged";
             engine.QueryNeedSpace(needSpace);
             return needSpace == "unchanged" ? -1 : 0;
         }},
    };
    const std::unique_ptr<QThread> worker = StartCheck(m_engine);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_server.Accepted() == 1; }, 10000));
    const int emittedByTheCheck = Emissions();
    const QString runDir = m_engine.m_strRunDir;

    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        EXPECT_EQ(refused.start(m_engine), -1);
        EXPECT_TRUE(m_log.Has(1, QByteArray("<error>") + refused.name +
                                     " refused: another operation of the engine is running"))
            << m_log.Dump();
    }
    EXPECT_EQ(Emissions(), emittedByTheCheck);
    EXPECT_EQ(m_engine.m_strRunDir, runDir);
    EXPECT_FALSE(m_engine.m_checkDone);
    EXPECT_TRUE(worker->isRunning()) << "the refusals did not wait for the check";

    ASSERT_TRUE(worker->wait(20000));
    EXPECT_EQ(m_server.Accepted(), 1) << "no refused operation asked the server";
    const int emittedBefore = Emissions();
    const std::unique_ptr<QThread> next = StartCheck(m_engine);
    ASSERT_TRUE(next->wait(20000));
    EXPECT_EQ(m_server.Accepted(), 2) << "the check after the first one is admitted";
    EXPECT_GT(Emissions(), emittedBefore);
}

// A run that only installs enters its install phase on its own thread: that is the same
// operation, not a second one.
TEST_F(OperationGuardTest, AnOperationMayEnterOthersOnItsOwnThread)
{
    QSignalSpy installStart(&m_engine, &CTalvoUpdateImp::SIGNAL_INSTALL_START);
    std::unique_ptr<QThread> worker(QThread::create([this] {
        m_engine.SetInstallNow(true);
        m_engine.UpdateRun();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_EQ(installStart.count(), 1);
    EXPECT_EQ(m_log.CountText("<error>InstallFiles refused: another operation of the engine is running"), 0)
        << m_log.Dump();
}
