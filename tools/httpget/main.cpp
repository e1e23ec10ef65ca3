// httpget [--log DIR] URL FILE
//
// Runs one download with the program's HTTP client and prints its result code; the exit code
// is that result (0 on success; -1 shows as 255). The client's log lines go to files in DIR,
// or to standard error without --log.
#include "download/httpdownloader.h"
#include "support/talvolog.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Not a result code of the client.
constexpr int kUsageExit = 64;

long long g_nProgressBytes = 0;

int CountProgress(int nBytes)
{
    g_nProgressBytes += nBytes;
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: httpget [--log DIR] URL FILE\n");
    return kUsageExit;
}

} // namespace

int main(int argc, char** argv)
{
    const char* logDir = nullptr;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--log") == 0) {
        logDir = argv[2];
        first = 3;
    }
    if (argc - first != 2)
        return Usage();

    auto log = std::make_unique<Talvo_Log>(1);
    if (logDir != nullptr) {
        log->SetMainDir(logDir);
        log->Init("httpget", 1000);
    }
    auto downloader = std::make_unique<CHTTPDownloader>(log.get(), &CountProgress);
    if (!downloader->InitSocket()) {
        std::fprintf(stderr, "httpget: the socket library did not start\n");
        return 1;
    }
    const int result = downloader->Download(argv[first], argv[first + 1]);
    downloader->UnInitSocket();
    downloader.reset();
    std::printf("result %d, progress %lld bytes\n", result, g_nProgressBytes);
    return result;
}
