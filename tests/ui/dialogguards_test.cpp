#include "ui/ruzuroruzaza.h"

#include "common/testsupport.h"
#include "engine/talvoupdateimp.h"
#include "platform/fakedriveinfo.h"
#include "platform/processend.h"
#include "platform/widgetmessages.h"
#include "ui/dialogaccess.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

// Every button that starts work changes the dialog's state before its slot returns; a click
// queued behind it (the button hides or disables only at the next repaint) starts nothing. The
// clicks here are those of the keyboard (Enter on the dialog, the space bar on the button), which
// reach the slot without a repaint in between.

namespace {

void IgnoreExit(int) {}

QByteArray LogTextIn(const QString& folder)
{
    QByteArray text;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        text += testsupport::ReadFile(file.filePath());
    return text;
}

class DialogGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousEnd = platform::SetEndProcessFunction(&IgnoreExit);
        platform::InstallWidgetMessageDelivery();
        m_drives.Mount("/", "ext4", "/dev/sda1");
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

    QString Client() const { return m_tmp.path() + "/Mirabo/TLClient_NewDirConstructure"; }

    // A dialog in the given mode on a tree without server address: every run fails fast. In
    // update mode the first check has failed, so the update button offers a retry.
    std::unique_ptr<RUZuroRuzaza> Dialog(bool bUpdateMode)
    {
        testsupport::WriteFile(Client() + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
        auto dialog = std::make_unique<RUZuroRuzaza>(nullptr);
        dialog->setFixedSize(723, 462);
        dialog->SetAppDir(Client() + "/RUZuroRuzazaDir");
        dialog->SetClientDir(Client());
        dialog->SetUpdateMode(bUpdateMode);
        dialog->InitDialog();
        dialog->show();
        if (bUpdateMode) {
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return RUZuroRuzazaTestAccess(*dialog).UpdateState() == RUZuroRuzaza::UpdateFailed; }, 10000));
        }
        RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);
        dialog->repaint();
        return dialog;
    }

    QTemporaryDir m_tmp;
    FakeDriveInfo m_drives;
    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

// The second click of a quick double click on 开始安装 arrives before the repaint hides the
// button: it would make a second folder and hand the engine another path during the run.
TEST_F(DialogGuardTest, TwoQuickClicksOnTheStartButtonStartOneInstallation)
{
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    const QString apps = m_tmp.path() + "/Apps";
    access.PathEdit()->setText(apps);
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, "100");

    access.StartBtn()->click();
    EXPECT_EQ(access.PageState(), RUZuroRuzaza::Installing);
    ASSERT_TRUE(access.StartBtn()->isVisible()) << "hidden only at the next repaint";
    access.StartBtn()->click();
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);

    EXPECT_EQ(access.Engine()->m_strInstallPath, apps + "/Mirabo");
    EXPECT_EQ(access.InstallPathNow(), apps + "/Mirabo");
    EXPECT_FALSE(QFileInfo::exists(apps + "/Mirabo/Mirabo"));
    EXPECT_EQ(LogTextIn(apps + "/Mirabo/DownUpdateLog").count("logPath:"), 1);
    EXPECT_EQ(LogTextIn(apps + "/Mirabo/DownUpdateLog").count("refused"), 0);
}

// 更改 clicked right behind 开始安装 is still visible, but the installation has started: no
// folder dialog opens over the installing page and the path stays.
TEST_F(DialogGuardTest, TheChangeButtonClickedBehindTheStartOpensNoFolderDialog)
{
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    const QString apps = m_tmp.path() + "/Apps";
    const QString elsewhere = m_tmp.path() + "/Elsewhere";
    QDir().mkpath(elsewhere);
    access.PathEdit()->setText(apps);
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, "100");

    bool bFolderDialogOpened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* folders = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (folders == nullptr)
            return;
        bFolderDialogOpened = true;
        folders->setDirectory(elsewhere);
        static_cast<QDialog*>(folders)->accept();
    });
    poll.start(10);
    access.StartBtn()->click();
    ASSERT_TRUE(access.SelectPathBtn()->isVisible()) << "hidden only at the next repaint";
    access.SelectPathBtn()->click();
    QTest::qWait(100); // a folder dialog would have opened and been answered by now
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);

    EXPECT_FALSE(bFolderDialogOpened);
    EXPECT_EQ(access.InstallPathNow(), apps + "/Mirabo");
    EXPECT_EQ(access.PathEdit()->text(), apps);
}

struct UpdateButtonCase
{
    const char* label;
    int nUpdateState;
    bool bRunInvited;
};

void PrintTo(const UpdateButtonCase& buttonCase, std::ostream* out)
{
    *out << buttonCase.label;
}

class UpdateButtonGuardTest : public DialogGuardTest, public ::testing::WithParamInterface<UpdateButtonCase>
{
};

// 升级 (also as the retry of the failed state) activated twice in a row: one run where the state
// offers one, none elsewhere; the run counts as under way before the slot returns.
TEST_P(UpdateButtonGuardTest, TwoActivationsInARowStartAtMostOneRun)
{
    const auto dialog = Dialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    if (GetParam().nUpdateState == RUZuroRuzaza::InstallDeferred)
        access.Engine()->SetInstallNow(true); // as the install question answered "later" leaves it
    RUZuroRuzazaTestAccess::SetStates(*dialog, RUZuroRuzaza::UpdatePage, GetParam().nUpdateState);
    std::atomic<int> runStarts{0};
    QObject::connect(access.Engine(), &CTalvoUpdateImp::SIGNAL_UPDATE_START, [&] { ++runStarts; });
    QObject::connect(access.Engine(), &CTalvoUpdateImp::SIGNAL_INSTALL_START, [&] { ++runStarts; });

    dialog->OnUpdateClientBtnClicked();
    EXPECT_EQ(access.RunUnderWay(), GetParam().bRunInvited);
    dialog->OnUpdateClientBtnClicked();
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);

    EXPECT_EQ(runStarts.load(), GetParam().bRunInvited ? 1 : 0);
    EXPECT_EQ(LogTextIn(m_tmp.path() + "/Mirabo/DownUpdateLog").count("refused"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, UpdateButtonGuardTest,
    ::testing::Values(UpdateButtonCase{"connecting", RUZuroRuzaza::Connecting, false},
                      UpdateButtonCase{"update_found", RUZuroRuzaza::UpdateFound, true},
                      UpdateButtonCase{"up_to_date", RUZuroRuzaza::UpToDate, false},
                      UpdateButtonCase{"retry_after_failure", RUZuroRuzaza::UpdateFailed, true},
                      UpdateButtonCase{"updating", RUZuroRuzaza::Updating, false},
                      UpdateButtonCase{"install_deferred", RUZuroRuzaza::InstallDeferred, true}),
    [](const ::testing::TestParamInfo<UpdateButtonCase>& param) { return std::string(param.param.label); });

// Two clicks on the retry of the failed state: the first disables the button at once.
TEST_F(DialogGuardTest, TheRetryButtonIsDisabledBeforeItsSlotReturns)
{
    const auto dialog = Dialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    ASSERT_TRUE(access.UpdateBtn()->isVisible());
    ASSERT_TRUE(access.UpdateBtn()->isEnabled());
    std::atomic<int> runStarts{0};
    QObject::connect(access.Engine(), &CTalvoUpdateImp::SIGNAL_UPDATE_START, [&] { ++runStarts; });

    access.UpdateBtn()->click();
    EXPECT_FALSE(access.UpdateBtn()->isEnabled());
    EXPECT_TRUE(access.RunUnderWay());
    access.UpdateBtn()->click();
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);
    EXPECT_EQ(runStarts.load(), 1);
}
