// talvo_guistall CLIENT_DIR 1 0
// Runs a whole update through the real dialog in update mode from the installed client folder
// CLIENT_DIR (the trailing arguments "1 0" ask before installing, as the command line does),
// clicks 升级, answers the install question with 是 and the success box with 确定, and
// measures how long the GUI thread goes without serving a 10 ms timer: the longest gap during
// the download (from the download's start to its end) and during the install after the
// question (from its start to the success), printed in milliseconds. Exit code 0 when the run
// succeeded, 1 otherwise. Not a test: bench/guistall.sh builds and runs it.
#include "tests/ui/dialogaccess.h"

#include "engine/talvoupdateimp.h"
#include "platform/processend.h"
#include "platform/widgetmessages.h"
#include "ui/messagebox.h"
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

QElapsedTimer g_clock;
std::atomic<bool> g_ended{false};

void EndRecorded(int /*exitCode*/)
{
    g_ended = true;
}

qint64 NowUs()
{
    return g_clock.nsecsElapsed() / 1000;
}

// A stretch of the run between two engine signals, in microseconds of g_clock.
struct Phase
{
    std::atomic<qint64> nStart{-1};
    std::atomic<qint64> nEnd{-1};
};

// The longest interval between consecutive ticks that overlaps the phase.
qint64 LongestGapUs(const std::vector<qint64>& ticks, const Phase& phase)
{
    qint64 longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] >= phase.nStart && ticks[i - 1] <= phase.nEnd)
            longest = std::max(longest, ticks[i] - ticks[i - 1]);
    }
    return longest;
}

// Answers the boxes as a user who wants the update installed now.
void AnswerBoxes()
{
    auto* box = qobject_cast<TLMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr)
        return;
    const char* button = box->objectName() == QLatin1String("UpdateSucceed") ? "confirm" : "quitdlg";
    if (auto* answer = box->findChild<QPushButton*>(QLatin1String(button)))
        QTest::mouseClick(answer, Qt::LeftButton);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: talvo_guistall CLIENT_DIR 1 0\n");
        return 64;
    }
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    platform::InstallWidgetMessageDelivery();
    platform::SetEndProcessFunction(&EndRecorded);
    g_clock.start();

    const QString clientDir = QString::fromLocal8Bit(argv[1]);
    RUZuroRuzaza dialog(nullptr);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::FramelessWindowHint);
    dialog.setFixedSize(scale(723), scale(462));
    dialog.SetAppDir(clientDir + QStringLiteral("/RUZuroRuzazaDir"));
    dialog.SetClientDir(clientDir);
    dialog.SetUpdateMode(true);
    dialog.show();
    dialog.InitDialog();
    const RUZuroRuzazaTestAccess access(dialog);
    CTalvoUpdateImp* engine = access.Engine();

    Phase download;
    Phase install;
    std::atomic<bool> asked{false};
    std::atomic<bool> succeeded{false};
    const auto direct = Qt::DirectConnection;
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_STARTDOWNLOAD, engine, [&] { download.nStart = NowUs(); }, direct);
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_ENDDOWNLOAD, engine, [&] { download.nEnd = NowUs(); }, direct);
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_TIPINSTALL, engine, [&] { asked = true; }, direct);
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_START, engine, [&] {
        if (asked)
            install.nStart = NowUs();
    }, direct);
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS, engine, [&] {
        install.nEnd = NowUs();
        succeeded = true;
    }, direct);
    QObject::connect(engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL, engine, [&] { g_ended = true; }, direct);

    std::vector<qint64> ticks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(NowUs());
        AnswerBoxes();
    });
    ticker.start(10);

    bool clicked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!clicked && access.UpdateBtn()->isEnabled()) {
            clicked = true;
            QTest::mouseClick(access.UpdateBtn(), Qt::LeftButton);
        }
        if (g_ended)
            app.quit();
    });
    driver.start(20);
    QTimer::singleShot(600000, &app, &QApplication::quit);
    app.exec();

    if (!succeeded || download.nStart < 0 || install.nStart < 0) {
        std::fprintf(stderr, "the update did not run to its end (download %s, install %s)\n",
                     download.nStart < 0 ? "not seen" : "seen", install.nStart < 0 ? "not seen" : "seen");
        return 1;
    }
    std::printf("download: %.1f s, longest GUI-thread gap %.1f ms\n", (download.nEnd - download.nStart) / 1e6,
                LongestGapUs(ticks, download) / 1e3);
    std::printf("install after the question: %.1f s, longest GUI-thread gap %.1f ms\n",
                (install.nEnd - install.nStart) / 1e6, LongestGapUs(ticks, install) / 1e3);
    Phase whole;
    whole.nStart = download.nStart.load();
    whole.nEnd = install.nEnd.load();
    std::printf("whole run: longest GUI-thread gap %.1f ms over %zu ticks\n", LongestGapUs(ticks, whole) / 1e3,
                ticks.size());
    return 0;
}
