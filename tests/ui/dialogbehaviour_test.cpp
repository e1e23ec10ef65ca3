/*
 * Drives the dialog through its slots and through mouse and key events, and checks the page and
 * update states, the message boxes, the log and the exit codes that follow. Dialog() in the
 * fixture builds a client folder under a temporary directory, starts the dialog there and returns
 * it once its first work has ended. Ending the process is replaced by RecordExit, so the codes
 * gather in g_exitCodes and the test program lives on. A message box holds up the call that opens
 * it, so the object that answers it must be created before that call.
 */
#include "ui/ruzuroruzaza.h"

#include "common/testsupport.h"
#include "engine/talvoupdateimp.h"
#include "platform/widgetmessages.h"
#include "platform/windowmessage.h"
#include "ui/boxanswers.h"
#include "ui/dialogaccess.h"
#include "ui/messagebox.h"
#include "platform/processend.h"
#include "platform/shell.h"
#include "platform/fakedriveinfo.h"
#include "platform/files.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Global because the hook is a plain function pointer and cannot carry an object. An empty list
// means that the program was not ended.
std::vector<int> g_exitCodes;

// Returns to its caller, unlike a real process end, so the dialog code behind the call runs on and
// the dialog can still be examined.
void RecordExit(int exitCode)
{
    g_exitCodes.push_back(exitCode);
}

// Answers the next message box with the button of that object name, and remembers its text.
class BoxAnswer
{
public:
    explicit BoxAnswer(const QString& buttonName)
    {
        // The timer fires only when an event loop runs, which is the box's own loop once the
        // tested call has opened it.
        QTimer::singleShot(0, [this, buttonName] { Click(buttonName); });
    }
    QString Kind() const { return m_strKind; }
    QString Message() const { return m_strMessage; }

private:
    void Click(const QString& buttonName)
    {
        auto* box = qobject_cast<TLMessageBox*>(QApplication::activeModalWidget());
        // No message box is in front yet, so look again in 10 ms.
        if (box == nullptr) {
            QTimer::singleShot(10, [this, buttonName] { Click(buttonName); });
            return;
        }
        // Kind and text are read before the click, since the click closes the box.
        m_strKind = box->objectName();
        m_strMessage = box->Message();
        auto* button = box->findChild<QPushButton*>(buttonName);
        // A box without a button of that name gets no click and stays open.
        if (button != nullptr)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QString m_strKind;
    QString m_strMessage;
};

class DialogBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_exitCodes.clear();
        // The previous function is kept so that TearDown can put it back; otherwise tests that run
        // later in this program would still record their exits here.
        m_previousEnd = platform::SetEndProcessFunction(&RecordExit);
        platform::InstallWidgetMessageDelivery();
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

    // A dialog in the given mode on a tree without server address: its first work fails fast.
    std::unique_ptr<RUZuroRuzaza> Dialog(bool bUpdateMode)
    {
        const QString client = m_tmp.path() + "/Mirabo/TLClient_NewDirConstructure";
        testsupport::WriteFile(client + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
        auto dialog = std::make_unique<RUZuroRuzaza>(nullptr);
        dialog->setFixedSize(723, 462);
        // The folders and the mode come before InitDialog, because in update mode InitDialog
        // already starts the first check, which works with them.
        dialog->SetAppDir(client + "/RUZuroRuzazaDir");
        dialog->SetClientDir(client);
        dialog->SetUpdateMode(bUpdateMode);
        dialog->InitDialog();
        // Without a server address the first check fails at once; its signal is let in first.
        if (bUpdateMode) {
            // If this failure arrived later, it would overwrite a state that the test has set by
            // then, such as UpdateFound.
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return RUZuroRuzazaTestAccess(*dialog).UpdateState() == RUZuroRuzaza::UpdateFailed; }, 10000));
        }
        RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);
        return dialog;
    }

    QTemporaryDir m_tmp;
    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

TEST_F(DialogBehaviourTest, CheckResultsSetTheUpdateState)
{
    const auto dialog = Dialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    // The slot takes a raw pointer. The list is made with new for the call, and the test keeps no
    // pointer to it and does not delete it.
    dialog->OnDisplayUpdateFile(new std::vector<QString>{"修复了行情显示"});
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::UpdateFound);
    EXPECT_TRUE(access.UpdateBtn()->isEnabled());
    EXPECT_EQ(access.UpdateFileNames(), std::vector<QString>({"修复了行情显示"}));
    // An empty list means that there is nothing to update. A null pointer must be survived too,
    // and the state after it is the same.
    dialog->OnDisplayUpdateFile(new std::vector<QString>);
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::UpToDate);
    dialog->OnDisplayUpdateFile(nullptr);
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::UpToDate);
}

TEST_F(DialogBehaviourTest, FailuresAndStartsFollowTheMode)
{
    // In update mode the failure and start slots move the update state, and the reason given for a
    // failure is kept as the error text.
    const auto update = Dialog(true);
    update->OnReceiveInstallFail("因未成功下载文件,");
    EXPECT_EQ(RUZuroRuzazaTestAccess(*update).UpdateState(), RUZuroRuzaza::UpdateFailed);
    EXPECT_EQ(RUZuroRuzazaTestAccess(*update).ErrMsg(), QString("因未成功下载文件,"));
    update->OnReceiveInstallStart();
    EXPECT_EQ(RUZuroRuzazaTestAccess(*update).UpdateState(), RUZuroRuzaza::Updating);

    const auto install = Dialog(false);
    // In install mode the start signal leaves the path page in place. A failure moves the page
    // state instead, and the progress goes to the installation's own bar.
    install->OnReceiveInstallStart();
    EXPECT_EQ(RUZuroRuzazaTestAccess(*install).PageState(), RUZuroRuzaza::PathPage);
    install->OnReceiveInstallFail(QString());
    EXPECT_EQ(RUZuroRuzazaTestAccess(*install).PageState(), RUZuroRuzaza::InstallFailed);
    install->OnUpdateDownloadProgress(70);
    EXPECT_EQ(RUZuroRuzazaTestAccess(*install).InstallProgress()->value(), 70);
}

TEST_F(DialogBehaviourTest, DownloadProgressFillsNinetyPercentInSteps)
{
    const auto dialog = Dialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    // Each report of 50000 bytes is 5% of this total. The bar moves once per full 10% of the
    // download, by 9 points: 100000 bytes show 9, 200000 show 18, and the whole 1000000 show 90.
    access.Engine()->m_totalDownloadSize = 1000000;
    CTalvoUpdateImp::ReportDownloadProgress(50000); // before the download: ignored
    EXPECT_EQ(access.UpdateProgress()->value(), 0);
    dialog->OnStartDownload();
    QList<int> shown;
    for (int block = 0; block < 20; ++block) {
        CTalvoUpdateImp::ReportDownloadProgress(50000);
        // Only changes are noted, so 20 reports leave 11 values: the 0 after the first block and
        // then one for every second block.
        if (shown.isEmpty() || shown.last() != access.UpdateProgress()->value())
            shown << access.UpdateProgress()->value();
    }
    EXPECT_EQ(shown, QList<int>({0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90}));
    dialog->OnEndDownload();
    EXPECT_FALSE(access.Downloading());

    // With a total of 0 no share can be worked out, so the bar keeps the 90 of the earlier
    // download.
    access.Engine()->m_totalDownloadSize = 0;
    dialog->OnStartDownload();
    CTalvoUpdateImp::ReportDownloadProgress(50000); // no total: nothing shown, nothing divided
    EXPECT_EQ(access.UpdateProgress()->value(), 90);
}

TEST_F(DialogBehaviourTest, QuitAsksOnTheUpdatePageAndCancelKeepsEverything)
{
    const auto dialog = Dialog(true);
    {
        BoxAnswer answer("cancel");
        dialog->OnQuitDialog();
        EXPECT_EQ(answer.Kind(), "isQuitDialog");
        EXPECT_EQ(answer.Message(), QString("升级未完成，是否取消升级？"));
    }
    EXPECT_TRUE(g_exitCodes.empty());
    // The run is now under way, so the same quit request brings the stronger text, which warns
    // that the update will fail.
    dialog->OnReceiveInstallStart();
    BoxAnswer answer("quitdlg");
    dialog->OnQuitDialog();
    EXPECT_EQ(answer.Message(), QString("升级未完成，此时退出会升级失败，是否取消升级？"));
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
}

TEST_F(DialogBehaviourTest, FinishingAnInstallationStartsTheClientInItsFolder)
{
    const auto dialog = Dialog(false);
    const QString client = m_tmp.path() + "/Programs/Mirabo/TLClient.exe";
    // A stand-alone script plays the client: it creates the file "started" in its own folder,
    // wherever it is called from.
    testsupport::WriteFile(client, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    // Without the execute permission the system would refuse to run the script.
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dialog->OnReceiveInstallSuccess(client);
    const RUZuroRuzazaTestAccess access(*dialog);
    EXPECT_EQ(access.PageState(), RUZuroRuzaza::InstallSucceeded);
    EXPECT_EQ(access.ClientExeDir(), (m_tmp.path() + "/Programs/Mirabo").toStdString());
    // After a successful installation quitting asks nothing, so no answer is prepared; it starts
    // the client and ends with 0.
    dialog->OnQuitDialog();
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    // The client runs as a process of its own, so its file may appear only after OnQuitDialog has
    // returned.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QFile::exists(m_tmp.path() + "/Programs/Mirabo/started"); }, 10000));
}

TEST_F(DialogBehaviourTest, InstallQuestionAnsweredLaterDefersTheInstall)
{
    const auto dialog = Dialog(true);
    BoxAnswer answer("cancel");
    dialog->OnTipInstall();
    EXPECT_EQ(answer.Message(), QString("下载完成,是否安装更新程序?"));
    const RUZuroRuzazaTestAccess access(*dialog);
    // Declining only postpones the installation: the state becomes InstallDeferred, while the
    // engine's m_installNow is true all the same.
    EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::InstallDeferred);
    EXPECT_TRUE(access.Engine()->m_installNow);
}

// A folder on a fixed drive that nobody may write, the administrator included: the kernel's own
// (drive Z: is the Linux file system under Wine).
#ifdef _WIN32
const QString kUnwritableFolder = QStringLiteral("Z:/proc/Apps");
#else
// In the test below this folder lies on the faked ext4 root, so it passes the check for a fixed
// drive and is turned down only when writing to it fails.
const QString kUnwritableFolder = QStringLiteral("/proc/Apps");
#endif

// One row of the start button table. Free space is given in GB and needed space in MB, both as
// text, the form in which the dialog takes them.
struct PathCase
{
    const char* label;
    QString path;
    QString freeGb;
    QString needMb;
    QString message; // empty: the install run starts
};

class InstallPathTest : public DialogBehaviourTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(InstallPathTest, StartButtonChecksPathAndSpace)
{
    // A root on a fixed disk and /dev/shm in memory, whatever this machine's filesystems are.
    FakeDriveInfo drives;
    // Only these two mounts exist for the dialog. Paths under /dev/shm count as memory and not as
    // a fixed disk, and other absolute paths belong to the root.
    drives.Mount("/", "ext4", "/dev/sda1");
    drives.Mount("/dev/shm", "tmpfs", "tmpfs");
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    QString path = GetParam().path;
    // The table is built before any fixture exists, so its rows cannot know the temporary folder
    // and carry "@tmp" in its place.
    path.replace("@tmp", m_tmp.path());
    access.PathEdit()->setText(path);
    // Replaces the free space measured on this machine, so the outcome depends on the row alone.
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, GetParam().freeGb);
    dialog->CalNeedSpace(GetParam().needMb);
    BoxAnswer answer("confirm");
    dialog->OnDownloadClientBtnClicked();
    if (GetParam().message.isEmpty()) {
        EXPECT_EQ(access.PageState(), RUZuroRuzaza::Installing);
        // The program does not install into the chosen folder itself but into a Mirabo folder
        // below it, where the log folder is created as well.
        EXPECT_EQ(access.Engine()->m_strInstallPath, path + "/Mirabo");
        EXPECT_TRUE(QFile::exists(path + "/Mirabo/DownUpdateLog"));
    } else {
        EXPECT_EQ(answer.Kind(), "changeInstallPath");
        EXPECT_EQ(answer.Message(), GetParam().message);
        // A refused path leaves the user on the path page, where another one can be entered.
        EXPECT_EQ(access.PageState(), RUZuroRuzaza::PathPage);
    }
}

// Free space must be larger than the need: 1 GB against 1024 MB is equal and refused, while 2 GB
// against 1025 MB passes. The too long path adds as many letters as the longest allowed folder to
// the temporary path, so it is over the limit however short that path is.
INSTANTIATE_TEST_SUITE_P(
    Paths, InstallPathTest,
    ::testing::Values(PathCase{"empty", "", "100", "500", "路径为空,请选取路径进行安装"},
                      PathCase{"relative", "Apps/Mirabo", "100", "500", "无效的磁盘路径，请重新选择"},
                      PathCase{"not_fixed", "/dev/shm/Apps", "100", "500", "无效的磁盘路径，请重新选择"},
                      PathCase{"equal_space", "@tmp/Apps", "1", "1024", "安装路径空间不足，请更换到空间充足的路径"},
                      PathCase{"enough_space", "@tmp/Apps", "2", "1025", ""},
                      PathCase{"not_writable", kUnwritableFolder, "100", "500", "无法在此路径创建或写入文件，请更换安装路径"},
                      PathCase{"too_long", "@tmp/" + QString(platform::LongestInstallFolder(), 'a'), "100", "500",
                               "安装路径过长，请选择较短的路径"}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return std::string(param.param.label); });

TEST_F(DialogBehaviourTest, RepeatedStartsGoOneFolderDeeper)
{
    FakeDriveInfo drives;
    drives.Mount("/", "ext4", "/dev/sda1");
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    const QString apps = m_tmp.path() + "/Apps";
    // With Apps chosen, both Mirabo and the Mirabo inside it are already there, so the path goes
    // below the inner one and ends in Mirabo1.
    QDir().mkpath(apps + "/Mirabo/Mirabo");
    access.PathEdit()->setText(apps);
    // No free space makes the start stop at the space check, so no install run begins and only the
    // change of the path is seen.
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, "0");
    BoxAnswer answer("confirm");
    dialog->OnDownloadClientBtnClicked();
    EXPECT_EQ(answer.Message(), QString("安装路径空间不足，请更换到空间充足的路径"));
    EXPECT_EQ(access.InstallPathNow(), apps + "/Mirabo/Mirabo/Mirabo1");
    // The new folder is created even though the start is refused for lack of space.
    EXPECT_TRUE(QFileInfo(apps + "/Mirabo/Mirabo/Mirabo1").isDir());
}

TEST_F(DialogBehaviourTest, TheUpdateButtonStaysDisabledWhileARunIsUnderWay)
{
    const auto dialog = Dialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    // A forced update: the run starts, then its check sends the description.
    dialog->OnReceiveUpdateStart();
    // A description on its own enables the button, as the check results test shows; here the run
    // that has already started must win.
    dialog->OnDisplayUpdateFile(new std::vector<QString>{"notes"});
    EXPECT_FALSE(access.UpdateBtn()->isEnabled());
    // The server forbids ignoring: the description comes first, then the run starts.
    dialog->OnReceiveInstallFail(QString());
    // The failure has ended the run, so the same description now enables the button.
    dialog->OnDisplayUpdateFile(new std::vector<QString>{"notes"});
    EXPECT_TRUE(access.UpdateBtn()->isEnabled());
    dialog->OnReceiveUpdateStart();
    EXPECT_FALSE(access.UpdateBtn()->isEnabled());
    // A deferred install is started from the button again.
    BoxAnswer answer("cancel");
    // Answering "cancel" defers the installation, and the button must work again or the user could
    // not start it later.
    dialog->OnTipInstall();
    EXPECT_TRUE(access.UpdateBtn()->isEnabled());
}

TEST_F(DialogBehaviourTest, EscapeAsksTheQuitQuestionAndIsNoAnswerInABox)
{
    const auto dialog = Dialog(true);
    dialog->show();
    {
        BoxAnswer answer("cancel");
        // QDialog by default closes on Escape. Here the key must lead to the quit question, and
        // after "cancel" the window is still open.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(answer.Kind(), "isQuitDialog");
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(g_exitCodes.empty());

    TLMessageBox box(nullptr);
    box.setObjectName("TipInstall");
    // Runs inside the loop of exec() below. The key press must leave the box open, so OnCancel is
    // what ends it.
    QTimer::singleShot(0, [&box] {
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_TRUE(box.isVisible()) << "Escape is no answer";
        box.OnCancel();
    });
    // The 2 comes from OnCancel. Had Escape closed the box in the usual QDialog way, the result
    // would be 0.
    EXPECT_EQ(box.exec(), 2);
}

namespace {

QByteArray LogTextIn(const QString& folder)
{
    QByteArray text;
    // Joins all files of the folder, so the tests need not know the log file's name. A folder that
    // does not exist gives an empty text.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        text += testsupport::ReadFile(file.filePath());
    return text;
}

// The line the dialog writes when the client does not start: level 1 and the platform's code.
const QRegularExpression kStartFailureLine(R"(\[L1\] \[T\d+\] GetLastError: [1-9]\d*)");

} // namespace

// A client that cannot be started is only logged; the process ends with 0 as planned, after the
// success box of an update and after the finish button of an installation.
TEST_F(DialogBehaviourTest, AClientThatDoesNotStartIsLoggedAndTheProgramEnds)
{
    // The folder "gone" is not created, so starting this client must fail.
    const QString missingClient = m_tmp.path() + "/gone/TLClient.exe";
    {
        // The block destroys the first dialog and its box answers before the installation dialog
        // is made.
        const auto update = Dialog(true);
        BoxAnswers answers({{"UpdateSucceed", "confirm"}});
        update->OnReceiveInstallSuccess(missingClient);
        EXPECT_EQ(answers.Kinds(), QStringList({"UpdateSucceed"}));
        EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
        EXPECT_TRUE(QString::fromUtf8(LogTextIn(m_tmp.path() + "/Mirabo/DownUpdateLog")).contains(kStartFailureLine));
    }
    // SetUp clears the list only once per test, so the 0 from the update has to go before the
    // second half.
    g_exitCodes.clear();
    const auto install = Dialog(false);
    const RUZuroRuzazaTestAccess access(*install);
    access.PathEdit()->setText(m_tmp.path() + "/Apps");
    RUZuroRuzazaTestAccess::SetFreeSpace(*install, "100");
    install->OnDownloadClientBtnClicked(); // the log starts in the installation folder
    // Without a server this run fails. Its failure has to arrive before the success is reported
    // below, or it would replace the success page.
    RUZuroRuzazaTestAccess::WaitForWorkers(*install);
    install->OnReceiveInstallSuccess(missingClient);
    // The finished installation starts the client at this point, so the failed start is logged
    // now, and the program still ends with 0.
    install->OnQuitDialog();
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    EXPECT_TRUE(QString::fromUtf8(LogTextIn(m_tmp.path() + "/Apps/Mirabo/DownUpdateLog")).contains(kStartFailureLine));
}

// A failed start is logged with the shell's own result, the error code of a start that failed,
// not with whatever last error the thread holds.
TEST_F(DialogBehaviourTest, AFailedClientStartLogsTheShellsOwnResult)
{
    const QString client = m_tmp.path() + "/plain/TLClient.exe";
    testsupport::WriteFile(client, "no program"); // not executable
    // The path is turned into native separators and the local 8-bit encoding for the direct call
    // to ShellOpen.
    const QByteArray file = QDir::toNativeSeparators(client).toLocal8Bit();
    const QByteArray folder = QDir::toNativeSeparators(m_tmp.path() + "/plain").toLocal8Bit();
    // The same start is made directly first, so the expected code comes from this machine's shell
    // and is not written into the test.
    const int shellResult = platform::ShellOpen(file, folder);
    // Follows the ShellExecute convention, where a value above 32 means success. If the file did
    // start, there would be no error code to look for.
    ASSERT_LE(shellResult, 32);

    const auto update = Dialog(true);
    BoxAnswers answers({{"UpdateSucceed", "confirm"}});
    update->OnReceiveInstallSuccess(client);
    const QString log = QString::fromUtf8(LogTextIn(m_tmp.path() + "/Mirabo/DownUpdateLog"));
    // The closing word boundary keeps a short code from matching the beginning of a longer one: 2
    // must not be found in 26.
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\[L1\] \[T\d+\] GetLastError: )" + QString::number(shellResult) + R"(\b)")))
        << log.toStdString();
}

// A failed installation shows the finish button; it ends the program at once, without a question
// and without starting anything.
TEST_F(DialogBehaviourTest, TheFinishButtonAfterAFailedInstallationEndsTheProgram)
{
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    dialog->show();
    access.PathEdit()->setText(m_tmp.path() + "/Apps");
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, "100");
    QTest::mouseClick(access.StartBtn(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return access.PageState() == RUZuroRuzaza::InstallFailed; }, 20000))
        << "without a server the install run fails";
    // The failure page can appear while the worker is still ending, so its end is awaited before
    // the buttons are judged.
    RUZuroRuzazaTestAccess::WaitForWorkers(*dialog);
    // Which buttons are visible is settled while painting, so the new page must be painted first.
    dialog->repaint();
    ASSERT_TRUE(access.FinishBtn()->isVisible());
    EXPECT_FALSE(access.CloseBtn()->isVisible());

    // With no answers given, any box would only be remembered, so the list below shows whether one
    // has opened.
    BoxAnswers answers({});
    QTest::mouseClick(access.FinishBtn(), Qt::LeftButton);
    EXPECT_EQ(g_exitCodes, std::vector<int>({0}));
    // The answers object looks every 10 ms, so this wait leaves room for several looks.
    QTest::qWait(50); // a box would have opened by now
    EXPECT_TRUE(answers.Kinds().isEmpty());
    // No success was reported, so there is no client path that could be started.
    EXPECT_TRUE(access.ClientExe().empty());
}

// One row of the quit table: the page to quit from, the object name of the button to press in the
// box, and the exit codes expected afterwards, with an empty list for a program that goes on.
struct InstallQuitCase
{
    const char* label;
    int nPageState;
    const char* answer;
    std::vector<int> exitCodes;
};

// GoogleTest finds this overload by the argument's type and prints the label; otherwise it would
// show the bytes of the struct.
void PrintTo(const InstallQuitCase& quitCase, std::ostream* out)
{
    *out << quitCase.label;
}

class InstallQuitTest : public DialogBehaviourTest, public ::testing::WithParamInterface<InstallQuitCase>
{
};

// In install mode, before and during the installation, the exit button and the close icon ask
// whether to cancel the installation; yes ends with 0, no changes nothing.
TEST_P(InstallQuitTest, TheQuitQuestionInInstallMode)
{
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    dialog->show();
    // Sets the page directly, so that no real installation has to run; the repaint then shows the
    // buttons belonging to that page.
    RUZuroRuzazaTestAccess::SetStates(*dialog, GetParam().nPageState, RUZuroRuzaza::Connecting);
    dialog->repaint();
    // The path page offers the exit button, while during the installation only the close icon is
    // used to quit.
    QPushButton* quitButton = GetParam().nPageState == RUZuroRuzaza::PathPage
                                  ? static_cast<QPushButton*>(access.CloseBtn())
                                  : access.CloseIconBtn();
    ASSERT_TRUE(quitButton->isVisible());
    EXPECT_EQ(access.CloseBtn()->objectName(), "exit");

    BoxAnswers answers({{"isQuitDialog", GetParam().answer}});
    QTest::mouseClick(quitButton, Qt::LeftButton);
    EXPECT_EQ(answers.Kinds(), QStringList({"isQuitDialog"}));
    EXPECT_EQ(answers.Messages(), QStringList({"安装未完成，是否取消安装？"}));
    EXPECT_EQ(g_exitCodes, GetParam().exitCodes);
    // The page stays the same for "yes" as well, because the recorded exit returns and quitting
    // itself does not change the page.
    EXPECT_EQ(access.PageState(), GetParam().nPageState);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InstallQuitTest,
    ::testing::Values(InstallQuitCase{"path_page_no", RUZuroRuzaza::PathPage, "cancel", {}},
                      InstallQuitCase{"path_page_yes", RUZuroRuzaza::PathPage, "quitdlg", {0}},
                      InstallQuitCase{"installing_no", RUZuroRuzaza::Installing, "cancel", {}},
                      InstallQuitCase{"installing_yes", RUZuroRuzaza::Installing, "quitdlg", {0}}),
    [](const ::testing::TestParamInfo<InstallQuitCase>& param) { return std::string(param.param.label); });

struct FolderCase
{
    const char* label;
    bool bChoose; // choose the folder, else cancel the folder dialog
};

void PrintTo(const FolderCase& folderCase, std::ostream* out)
{
    *out << folderCase.label;
}

class FolderDialogTest : public DialogBehaviourTest, public ::testing::WithParamInterface<FolderCase>
{
};

// The change button opens the folder dialog; a chosen folder becomes the install path, and the
// free space is measured again for the path then in place, also when the dialog is cancelled.
TEST_P(FolderDialogTest, ChoosingAFolderMeasuresTheFreeSpaceAgain)
{
    const auto dialog = Dialog(false);
    const RUZuroRuzazaTestAccess access(*dialog);
    dialog->show();
    // Only the chosen folder is created; the path from before is just a text in the edit field.
    const QString before = m_tmp.path() + "/Before";
    const QString chosen = m_tmp.path() + "/Chosen";
    QDir().mkpath(chosen);
    access.PathEdit()->setText(before);
    // A value no real measurement should give, so the label shows whether the number was replaced.
    RUZuroRuzazaTestAccess::SetFreeSpace(*dialog, "987654321");

    // The poll goes on every 10 ms, and the flag keeps it from answering the same dialog twice
    // while it closes.
    bool bAnswered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* folders = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (folders == nullptr || bAnswered)
            return;
        bAnswered = true;
        if (GetParam().bChoose) {
            // Moving the dialog into the folder and accepting it with nothing further selected
            // chooses the folder itself.
            folders->setDirectory(chosen);
            static_cast<QDialog*>(folders)->accept(); // public in the base class
        } else {
            folders->reject();
        }
    });
    poll.start(10);
    // The click returns only after the folder dialog has closed, so the answer has to come from
    // the timer started above.
    QTest::mouseClick(access.SelectPathBtn(), Qt::LeftButton);
    ASSERT_TRUE(bAnswered);

    const QString path = GetParam().bChoose ? chosen : before;
    EXPECT_EQ(access.InstallPathNow(), path);
    EXPECT_EQ(access.PathEdit()->text(), path);
    // Measured with the dialog's own functions for the same drive, so both numbers are rounded to
    // GB in the same way.
    const QString measured = QString::number(RUZuroRuzaza::GetDiskFreeGB(RUZuroRuzaza::DriveRoot(path)));
    EXPECT_EQ(access.FreeSpace(), measured);
    EXPECT_TRUE(access.SpaceLabel()->text().contains(measured)) << access.SpaceLabel()->text().toStdString();
    EXPECT_FALSE(access.SpaceLabel()->text().contains("987654321"));
}

// The cancelled row matters because the path stays as it was and yet the free space must be
// measured anew.
INSTANTIATE_TEST_SUITE_P(Folders, FolderDialogTest,
                         ::testing::Values(FolderCase{"chosen", true}, FolderCase{"cancelled", false}),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.label); });
