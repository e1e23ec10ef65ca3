// httpget [--log DIR] [--level N] [--window] URL FILE
//
// Runs one download with the program's HTTP client and prints its result code; the exit code
// is that result (0 on success; -1 shows as 255). The client's log lines go to files in DIR,
// or to standard error without --log; --level N keeps the lines up to level N (default 4, every
// line but the per-chunk ones; 5 adds those). With --window the download runs on a worker thread and
// its progress reaches the main thread as the window message does in the program: each count
// waits until the main thread's event loop has taken it.
#include "download/httpdownloader.h"
#include "platform/windowmessage.h"
#include "support/talvolog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Not a result code of the client.
constexpr int kUsageExit = 64;
// The number of the program's progress message.
constexpr unsigned kProgressMessage = 2025;

long long g_nProgressBytes = 0;

int CountProgress(int nBytes)
{
    g_nProgressBytes += nBytes;
    return 0;
}

// Counted on the main thread; the sender waits for it.
long DeliverOnMainThread(const platform::WindowMessage& message)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&message] { CountProgress(static_cast<int>(message.wParam)); },
        Qt::BlockingQueuedConnection);
    return 0;
}

int SendProgress(int nBytes)
{
    return static_cast<int>(platform::SendWindowMessage(1, kProgressMessage, static_cast<quintptr>(nBytes), 0));
}

bool ParseLevel(const char* text, int& level)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > Talvo_Log::kChunkDetail)
        return false;
    level = static_cast<int>(value);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: httpget [--log DIR] [--level N] [--window] URL FILE\n");
    return kUsageExit;
}

} // namespace

int main(int argc, char** argv)
{
    const char* logDir = nullptr;
    int nMaxLevel = Talvo_Log::kAllLevels;
    bool bWindow = false;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--log") == 0 && first + 1 < argc)
            logDir = argv[++first];
        else if (std::strcmp(argv[first], "--level") == 0 && first + 1 < argc && ParseLevel(argv[first + 1], nMaxLevel))
            ++first;
        else if (std::strcmp(argv[first], "--window") == 0)
            bWindow = true;
        else
            break;
    }
    if (argc - first != 2)
        return Usage();

    auto log = std::make_unique<Talvo_Log>(1);
    if (logDir != nullptr)
        log->SetMainDir(logDir);
    log->Init("httpget", 1000, nMaxLevel);
    auto downloader = std::make_unique<CHTTPDownloader>(log.get(), bWindow ? &SendProgress : &CountProgress);
    if (!downloader->InitSocket()) {
        std::fprintf(stderr, "httpget: the socket library did not start\n");
        return 1;
    }
    int result = 0;
    if (bWindow) {
        QCoreApplication app(argc, argv);
        platform::SetWindowMessageDelivery(&DeliverOnMainThread);
        std::thread worker([&] {
            result = downloader->Download(argv[first], argv[first + 1]);
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        worker.join();
    } else {
        result = downloader->Download(argv[first], argv[first + 1]);
    }
    downloader->UnInitSocket();
    downloader.reset();
    std::printf("result %d, progress %lld bytes\n", result, g_nProgressBytes);
    return result;
}
