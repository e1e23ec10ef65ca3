#include "ui/ruzuroruzaza.h"

#include "common/testsupport.h"
#include "common/updateserver.h"
#include "common/userfolders.h"
#include "engine/talvoupdateimp.h"
#include "platform/privateprofile.h"
#include "platform/processend.h"
#include "platform/widgetmessages.h"
#include "platform/windowmessage.h"
#include "ui/boxanswers.h"
#include "ui/dialogaccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

std::vector<int> g_exitCodes;

void RecordExit(int exitCode)
{
    g_exitCodes.push_back(exitCode);
}

// Window messages delivered as the widget delivery does it, counting the senders that wait for
// the GUI thread meanwhile.
std::atomic<int> g_waitingSenders{0};

long CountingDelivery(const platform::WindowMessage& message)
{
    ++g_waitingSenders;
    long result = 0;
    QMetaObject::invokeMethod(
        qApp,
        [&result, message] {
            if (auto* dialog = qobject_cast<RUZuroRuzaza*>(QWidget::find(static_cast<WId>(message.hwnd))))
                result = RUZuroRuzazaTestAccess::DeliverNative(*dialog, message) ? 1 : 0;
        },
        Qt::BlockingQueuedConnection);
    --g_waitingSenders;
    return result;
}

// Every enabled state a widget takes, in order.
class EnabledStates : public QObject
{
public:
    explicit EnabledStates(QWidget* widget) : m_pWidget(widget) { widget->installEventFilter(this); }
    bool EverEnabled() const { return std::find(m_states.begin(), m_states.end(), true) != m_states.end(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pWidget && event->type() == QEvent::EnabledChange)
            m_states.push_back(m_pWidget->isEnabled());
        return false;
    }

private:
    QWidget* m_pWidget;
    std::vector<bool> m_states;
};

// The engine's signals as they are emitted, with the thread that emitted them.
class EmittedSignals
{
public:
    struct Emission
    {
        QString strName;
        QThread* pThread;
    };

    explicit EmittedSignals(CTalvoUpdateImp* engine)
    {
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_UPDATE_START, [this] { Add("start"); });
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_TIPINSTALL, [this] { Add("ask"); });
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_START, [this] { Add("install"); });
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS,
                         [this](int percent) { Add(QString::number(percent)); });
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS, [this] { Add("success"); });
        QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL, [this] { Add("fail"); });
    }
    std::vector<Emission> All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_emissions;
    }
    QStringList Names() const
    {
        QStringList names;
        for (const Emission& emission : All())
            names << emission.strName;
        return names;
    }

private:
    void Add(const QString& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_emissions.push_back({name, QThread::currentThread()});
    }
    mutable std::mutex m_mutex;
    std::vector<Emission> m_emissions;
};

// Version 1.0 of the client installed in the new layout, and version 2.0 on the nginx update
// server for broker 42. Both launchers note their start beside them.
class DialogRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        g_exitCodes.clear();
        m_previousEnd = platform::SetEndProcessFunction(&RecordExit);
        platform::InstallWidgetMessageDelivery();
        const QByteArray launcher = "#!/bin/sh\ntouch \"$(dirname \"$0\")/client-started\"\n";
        const std::map<QString, QByteArray> installed = {
            {"IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n"},
            {"productNew.ini", "[files]\r\nversion=1.0\r\ncount=1\r\n[file.1]\r\nname=mirabo_core.zip\r\nversion=1.0\r\n"},
            {"TLClient.exe", "client 1.0"},
            {"updateNew.ini", "[url]\r\naddr=" + QByteArray::fromStdString(m_server.Address()) + "\r\nid=42\r\n"},
            {"RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n"},
            {"RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater 1.0.0.1"},
        };
        for (const auto& file : installed)
            WriteFile(Client() + "/" + file.first, file.second);
        WriteFile(Root() + "/TLClient.exe", launcher);
        QFile::setPermissions(Root() + "/TLClient.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteFile(Root() + "/start.ini", "[path]\r\nver=1.0\r\nname=TLClient.exe\r\n");
        m_server.SetManifest("42", 1, "[files]\r\nversion=1.0.0.1\r\n");
        m_launcher = launcher;
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString Client() const { return Root() + "/1.0"; }

    // Release 2.0 in one package; extraFiles lines go into [files], a data file of dataBytes
    // random bytes makes the download long enough to be seen.
    void PublishRelease(const QByteArray& extraFiles = QByteArray(), int dataBytes = 0)
    {
        std::vector<testsupport::ZipEntry> entries = {{"TLClient.exe", "client 2.0", 0100755},
                                                      {"Start.exe", m_launcher, 0100755}};
        if (dataBytes > 0) {
            QByteArray data(dataBytes, '\0');
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), dataBytes / 4);
            entries.push_back({"data.bin", data, 0100644});
        }
        const QString package = m_server.Tree() + "/release/2.0/mirabo_core.zip";
        ASSERT_TRUE(testsupport::MakeZip(package, entries));
        const QByteArray bytes = ReadFile(package);
        m_server.SetManifest(
            "42", 0,
            "[files]\r\nversion=2.0\r\ncount=1\r\n" + extraFiles +
                "[file.1]\r\nname=mirabo_core.zip\r\nurl=/release/2.0/mirabo_core.zip\r\nMD5=" +
                QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() +
                "\r\nsize=" + QByteArray::number(bytes.size()) +
                "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=2.0\r\n[updateinfo]\n新增条件单");
    }

    // The dialog as the start-up sequence makes it, shown; its update check starts at once.
    std::unique_ptr<RUZuroRuzaza> StartDialog()
    {
        auto dialog = std::make_unique<RUZuroRuzaza>(nullptr);
        dialog->setFixedSize(723, 462);
        dialog->SetAppDir(Client() + "/RUZuroRuzazaDir");
        dialog->SetClientDir(Client());
        dialog->SetUpdateMode(true);
        dialog->show();
        dialog->InitDialog();
        return dialog;
    }
    static bool WaitForTheCheck(RUZuroRuzaza& dialog)
    {
        const bool found = testsupport::WaitUntil(
            [&] { return RUZuroRuzazaTestAccess(dialog).UpdateState() == RUZuroRuzaza::UpdateFound; }, 20000);
        RUZuroRuzazaTestAccess::WaitForWorkers(dialog);
        return found;
    }
    static bool WaitForTheEnd() { return testsupport::WaitUntil([] { return !g_exitCodes.empty(); }, 60000); }
    bool ClientStarted() const
    {
        return testsupport::WaitUntil([this] { return QFile::exists(Root() + "/client-started"); }, 10000);
    }
    QByteArray LogText() const
    {
        QByteArray text;
        for (const QFileInfo& file : QDir(Root() + "/DownUpdateLog").entryInfoList(QDir::Files))
            text += ReadFile(file.filePath());
        return text;
    }

    QTemporaryDir m_tmp;
    UserFolders m_userFolders;
    testsupport::UpdateServer m_server;
    QByteArray m_launcher;
    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

// The click runs the whole update; the success box, answered, starts the client and the process
// ends with 0. The update button stays disabled from the click to the end.
TEST_F(DialogRunTest, ASuccessfulUpdateShowsTheSuccessBoxStartsTheClientAndEndsWithZero)
{
    PublishRelease();
    BoxAnswers answers({{"UpdateSucceed", "confirm"}});
    const auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_TRUE(WaitForTheCheck(*dialog));
    EXPECT_EQ(access.FileListEdit()->toPlainText(), QString("新增条件单"));
    ASSERT_TRUE(access.UpdateBtn()->isEnabled());

    const EnabledStates button(access.UpdateBtn());
    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    EXPECT_EQ(answers.Kinds(), QStringList({"UpdateSucceed"}));
    EXPECT_EQ(answers.Messages(), QStringList({"升级成功"}));
    EXPECT_TRUE(ClientStarted());
    EXPECT_EQ(ReadFile(Root() + "/2.0/TLClient.exe"), "client 2.0");
    CIniReader start;
    start.Load(Root() + "/start.ini");
    EXPECT_EQ(start.Value("path", "ver"), "2.0");
    EXPECT_FALSE(button.EverEnabled());
}

// A server that forbids ignoring the update runs it from the check: its description arrives
// before the run's start, and the update button is never offered meanwhile.
TEST_F(DialogRunTest, AServerForcedUpdateNeverOffersTheUpdateButton)
{
    PublishRelease("couldignore=0\r\n");
    BoxAnswers answers({{"UpdateSucceed", "confirm"}});
    const auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_FALSE(access.UpdateBtn()->isEnabled());
    const EnabledStates button(access.UpdateBtn());
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    EXPECT_EQ(answers.Kinds(), QStringList({"UpdateSucceed"}));
    EXPECT_EQ(access.FileListEdit()->toPlainText(), QString("新增条件单"));
    EXPECT_FALSE(button.EverEnabled());
    EXPECT_TRUE(ClientStarted());
}

// Answered yes, the question lets the install run on a worker, not on the GUI thread, with the
// signals of the install phase in their order; then the update ends as usual.
TEST_F(DialogRunTest, TheInstallQuestionAnsweredYesInstallsOnAWorker)
{
    PublishRelease();
    BoxAnswers answers({{"TipInstall", "quitdlg"}, {"UpdateSucceed", "confirm"}});
    const auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    access.Engine()->SetAskBeforeInstall(true);
    ASSERT_TRUE(WaitForTheCheck(*dialog));
    const EmittedSignals emitted(access.Engine());
    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    ASSERT_TRUE(WaitForTheEnd());

    EXPECT_EQ(answers.Kinds(), QStringList({"TipInstall", "UpdateSucceed"}));
    EXPECT_EQ(answers.Messages().value(0), QString("下载完成,是否安装更新程序?"));
    const QStringList names = emitted.Names();
    const int asked = names.indexOf("ask");
    ASSERT_GE(asked, 0) << names.join(' ').toStdString();
    EXPECT_EQ(names.mid(asked + 1), QStringList({"install", "70", "80", "90", "success", "100"}));
    const std::vector<EmittedSignals::Emission> all = emitted.All();
    for (std::size_t i = static_cast<std::size_t>(asked) + 1; i < all.size(); ++i)
        EXPECT_NE(all[i].pThread, dialog->thread()) << all[i].strName.toStdString() << " came from the GUI thread";
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    EXPECT_TRUE(ClientStarted());
    EXPECT_FALSE(access.UpdateBtn()->isEnabled());
}

// During a run the button is disabled at once, a second click (or the slot called anyway) starts
// nothing, and a run started on another worker is refused by the engine: one run, one success.
TEST_F(DialogRunTest, ASecondClickDuringARunStartsNoSecondRun)
{
    PublishRelease();
    BoxAnswers answers({{"UpdateSucceed", "confirm"}});
    const auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_TRUE(WaitForTheCheck(*dialog));
    const EmittedSignals emitted(access.Engine());

    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    EXPECT_FALSE(access.UpdateBtn()->isEnabled()) << "disabled from the moment the run is under way";
    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    dialog->OnUpdateClientBtnClicked();
    dialog->ForceUpdate();
    ASSERT_TRUE(WaitForTheEnd());
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);

    EXPECT_EQ(emitted.Names().count("start"), 1) << emitted.Names().join(' ').toStdString();
    EXPECT_EQ(emitted.Names().count("success"), 1);
    EXPECT_EQ(LogText().count("UpdateRun refused: another operation of the engine is running"), 1);
    EXPECT_EQ(answers.Kinds(), QStringList({"UpdateSucceed"}));
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
}

// The GUI thread does not take the progress messages of the running download until the dialog is
// destroyed; the destruction lets the worker go on to its end without the dialog: no box, no end
// of the process, nothing left running.
TEST_F(DialogRunTest, TheDialogClosedWhileAWorkerWaitsOnAProgressMessage)
{
    PublishRelease(QByteArray(), 256 * 1024);
    BoxAnswers answers({});
    auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_TRUE(WaitForTheCheck(*dialog));
    platform::SetWindowMessageDelivery(&CountingDelivery);

    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    // No events are handled from here, so the first progress message keeps its sender waiting.
    for (int round = 0; round < 1000 && g_waitingSenders.load() == 0; ++round)
        QThread::msleep(20);
    ASSERT_EQ(g_waitingSenders.load(), 1);
    ASSERT_TRUE(access.AnyWorkerRunning());

    dialog.reset();
    EXPECT_EQ(g_waitingSenders.load(), 0);
    EXPECT_TRUE(answers.Kinds().isEmpty());
    EXPECT_TRUE(g_exitCodes.empty());
    EXPECT_FALSE(QFile::exists(Root() + "/client-started"));
}

// A failure reported while the run's worker still goes leaves the update button disabled, in the
// failure's repaints too; once the worker has ended the failed run can be retried.
TEST_F(DialogRunTest, TheFailedStateOffersTheUpdateButtonOnlyOnceTheRunHasEnded)
{
    PublishRelease();
    WriteFile(m_server.Tree() + "/release/2.0/mirabo_core.zip", "not the published package");
    BoxAnswers answers({});
    const auto dialog = StartDialog();
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_TRUE(WaitForTheCheck(*dialog));
    platform::SetWindowMessageDelivery(&CountingDelivery);

    QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
    for (int round = 0; round < 1000 && g_waitingSenders.load() == 0; ++round)
        QThread::msleep(20);
    ASSERT_EQ(g_waitingSenders.load(), 1) << "the worker waits on a progress message";
    dialog->OnReceiveInstallFail("获取IP失败,");
    dialog->repaint();
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::UpdateFailed);
    EXPECT_TRUE(access.UpdateBtn()->isVisible());
    EXPECT_FALSE(access.UpdateBtn()->isEnabled());

    ASSERT_TRUE(testsupport::WaitUntil([&] { return !access.AnyWorkerRunning(); }, 30000));
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);
    dialog->repaint();
    EXPECT_EQ(access.ErrMsg(), QString("因未成功下载文件,")) << "the run's own failure came last";
    EXPECT_TRUE(access.UpdateBtn()->isEnabled());
    EXPECT_TRUE(answers.Kinds().isEmpty());
    EXPECT_TRUE(g_exitCodes.empty());
}
