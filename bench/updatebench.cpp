// talvo-updatebench CLIENT_DIR SERVER_ADDR BROKER LOG_DIR
//
// One update of the client installed in CLIENT_DIR (new layout, updater in
// CLIENT_DIR/RUZuroRuzazaDir) from the update server at SERVER_ADDR, without a window: the
// check the dialog runs at its start, then the update run the click starts, on this thread.
// Prints the seconds of the run's steps, read from its progress milestones, each followed by
// the processor seconds of all the process's threads in that step (much less than the step's
// time: the step waited for the disk or the network):
//   checks    the click to the download list (self-update check, manifests)
//   download  the packages
//   unpack    the packages into the staging folder
//   place     the staged items and the user's files into the new version folder
//   finish    start configuration, shortcuts, records, clean-up of the run folder
//   total     the whole run
// The exit code is 0 when the run reported success.
#include "engine/talvoupdateimp.h"
#include "support/talvolog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int kListed = 20;
constexpr int kDownloaded = 40;
constexpr int kUnpacked = 60;
constexpr int kPlaced = 70;

struct Moment
{
    qint64 nWallNs = 0;
    std::clock_t nCpu = 0;
};

void PrintStep(const char* name, const Moment& from, const Moment& to)
{
    std::printf("%s %.3f %.3f\n", name, static_cast<double>(to.nWallNs - from.nWallNs) / 1e9,
                static_cast<double>(to.nCpu - from.nCpu) / CLOCKS_PER_SEC);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: talvo-updatebench CLIENT_DIR SERVER_ADDR BROKER LOG_DIR\n");
        return 64;
    }
    const QString clientDir = QString::fromLocal8Bit(argv[1]);
    Talvo_Log log(1);
    log.SetMainDir(argv[4]);
    log.Init("DownUpdate", 100000);

    CTalvoUpdateImp engine;
    engine.SetUpdateMode(true);
    engine.SetAppDir(clientDir + QStringLiteral("/RUZuroRuzazaDir"));
    engine.SetClientDir(clientDir);
    engine.SetProductName(QStringLiteral("Mirabo"));
    if (engine.InitUpdate(argv[3], argv[2], 0, &log) != 0) {
        std::fprintf(stderr, "talvo-updatebench: the engine did not start\n");
        return 1;
    }
    QObject::connect(&engine, &CTalvoUpdateImp::SIGNAL_Display_UpdateDiles,
                     [](std::vector<QString>* list) { delete list; });
    if (engine.CheckUpdate() != 1) {
        std::fprintf(stderr, "talvo-updatebench: the server offers no update\n");
        return 1;
    }

    QElapsedTimer clock;
    std::map<int, Moment> reached;
    bool succeeded = false;
    QObject::connect(&engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS,
                     [&](int percent) { reached.emplace(percent, Moment{clock.nsecsElapsed(), std::clock()}); });
    QObject::connect(&engine, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS, [&] { succeeded = true; });
    const Moment start{0, std::clock()};
    clock.start();
    const int result = engine.UpdateRun();
    const Moment end{clock.nsecsElapsed(), std::clock()};
    for (int milestone : {kListed, kDownloaded, kUnpacked, kPlaced}) {
        if (reached.count(milestone) == 0) {
            std::fprintf(stderr, "talvo-updatebench: the run stopped before %d %% (result %d)\n", milestone, result);
            return 1;
        }
    }
    PrintStep("checks", start, reached[kListed]);
    PrintStep("download", reached[kListed], reached[kDownloaded]);
    PrintStep("unpack", reached[kDownloaded], reached[kUnpacked]);
    PrintStep("place", reached[kUnpacked], reached[kPlaced]);
    PrintStep("finish", reached[kPlaced], end);
    PrintStep("total", start, end);
    return result == 0 && succeeded ? 0 : 1;
}
