#pragma once

#include "download/chunkeddecoder.h"
#include "platform/socket.h"

#include <string>

class CDownloadFile;
class CProgressMeter;
class CWrittenSink;
class Talvo_Log;
namespace httpheader {
struct ResponseInfo;
}

// Told the number of body bytes written to the file since its previous call; the plain transfer
// calls it at most every 50 ms and at the end of the file. The result is not used.
using ProgressCallback = int (*)(int);

// The program's own minimal HTTP/1.1 client: one URL into one local file per Download call,
// over a blocking socket, without TLS, proxies, redirects or keep-alive.
//
// Result codes of Download: 0 success, 1 socket creation failed, 2 URL rejected, 3 host not
// resolved, 4 connect failed (or the plain transfer failed), 5 sending the request failed,
// 6 no response, 7 target file not opened, 8 chunked transfer not completed (or a response
// header that cannot be read, or a transfer coding other than chunked), -1 no path.
//
// One download at a time per object: the plain transfer uses the object's receive buffer.
class CHTTPDownloader
{
public:
    // The waits of a download. The program runs with these defaults; tests shorten them.
    struct Timings
    {
        int nWaitMs = 30000;        // for the first response byte, and each silent period after it
        int nConnectPauseMs = 1000; // after every failed connect
    };

    static constexpr int kBufferSize = 4096;

    CHTTPDownloader(Talvo_Log* pLog, ProgressCallback pfnProgress);
    virtual ~CHTTPDownloader();
    CHTTPDownloader(const CHTTPDownloader&) = delete;
    CHTTPDownloader& operator=(const CHTTPDownloader&) = delete;

    bool InitSocket();
    bool UnInitSocket();

    int Download(std::string url, std::string localPath);

    // True for an "http://" URL whose request fits the buffer and whose port is a 16-bit number;
    // otherwise logs why and returns false.
    bool CheckUrl(const std::string& url);
    // Host and port text of the authority; the port text is "80" when the URL names none.
    void SplitUrl(const std::string& url, std::string& host, std::string& port);
    // Sends the request for head ("GET /path") in one call; the send result, -1 on failure.
    int SendRequest(platform::SocketHandle socket, const std::string& host, int port,
                    const std::string& head);

    void SetTimings(const Timings& timings);
    // The sink told of the target's opening and of every byte the following downloads write
    // into it (download/writtensink.h); null for none.
    void SetWrittenSink(CWrittenSink* pSink) { m_pWrittenSink = pSink; }

private:
    struct Connection
    {
        platform::SocketHandle socket = platform::kInvalidSocket;
        std::string host; // the dotted address once resolved
        std::string portText;
        int port = 0;
        std::string path;
    };
    struct ChunkedState;
    // ReadFirstHeader: the chunked body follows on this connection.
    static constexpr int kGoOnChunked = 1000;

    int OpenConnection(std::string& url, bool bPlain, Connection& connection);
    int ConnectWithRetries(Connection& connection);

    int ReceiveResponse(Connection& connection, const std::string& url, const std::string& localPath);
    int ReadFirstHeader(Connection& connection, ChunkedState& state, int count, const std::string& url,
                        const std::string& localPath);
    int RefuseUnreadable(const httpheader::ResponseInfo& info, bool bPlain);
    int ReceiveChunkedBody(Connection& connection, ChunkedState& state, CDownloadFile& file,
                           const std::string& localPath);
    int ReceiveChunks(Connection& connection, ChunkedState& state, CDownloadFile& file,
                      const std::string& localPath);
    int FailChunkLoop(CChunkedDecoder::Status end, const ChunkedState& state, const std::string& localPath);

    struct PlainBody;
    bool DownloadPlain(std::string url, std::string localPath);
    bool RefuseCodedPlain(const httpheader::ResponseInfo& info);
    bool FinishPlain();
    bool ReceivePlainBody(Connection& connection, CDownloadFile& file, PlainBody& body);
    int WaitReadableReporting(platform::SocketHandle socket, CProgressMeter& meter);
    bool WritePlainBlock(CDownloadFile& file, const char* data, int size, PlainBody& body);

    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    ProgressCallback m_pfnProgress;
    Talvo_Log* m_pLog;
    CWrittenSink* m_pWrittenSink = nullptr;
    char m_szRecvBuf[kBufferSize + 1];
    Timings m_timings;
};
