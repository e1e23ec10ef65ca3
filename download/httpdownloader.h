#pragma once

#include "download/chunkeddecoder.h"
#include "download/sizelimit.h"
#include "download/transferreport.h"
#include "platform/socket.h"

#include <string>
#include <vector>

class CDownloadFile;
class CHeaderReader;
class CProgressMeter;
class CSpeedWatch;
class CWrittenSink;
class Talvo_Log;
namespace httpheader {
struct ResponseInfo;
}

// Told the number of body bytes written to the file since its previous call; both transfers
// call it at most every 50 ms and at the end of the file. The result is not used.
using ProgressCallback = int (*)(int);

// The program's own minimal HTTP/1.1 client: one URL into one local file per Download call,
// over a blocking socket, without TLS, proxies or keep-alive. Redirects (301, 302, 303, 307,
// 308) to http:// addresses are followed, at most redirect::kMaxHops of them.
//
// Result codes of Download: 0 success, 1 socket creation failed, 2 URL rejected, 3 host not
// resolved, 4 connect failed (or the plain body not completed), 5 sending the request failed,
// 6 no response, 7 target file not opened, 8 chunked transfer not completed (or a response
// header that cannot be read, or a transfer coding other than chunked, or too many redirects),
// -1 no path. A redirect to an address that is not http:// is 2.
//
// One request per download: a plain body is read from the response on the request's own
// connection. One download at a time per object: the plain transfer uses the object's receive
// buffer.
class CHTTPDownloader
{
public:
    // The waits of a download. The program runs with these defaults; tests shorten them.
    struct Timings
    {
        int nWaitMs = 30000;        // for the first response byte, and each silent period after it
        int nConnectPauseMs = 1000; // after every failed connect
        int nConnectTimeoutMs = 10000; // for one connect
        int nConnectTries = 3;         // connects in all, over the host's addresses
        // The low-speed limit: a body that brings fewer than nLowSpeedBytesPerSecond for a whole
        // window of nLowSpeedWindowMs ends (0 bytes: no limit).
        int nLowSpeedBytesPerSecond = 1024;
        int nLowSpeedWindowMs = 60000;
    };

    static constexpr int kBufferSize = 4096;
    // One read of a plain body: a read of 4 KiB, with its wait, for every 4 KiB costs more than
    // the copy of the bytes on a fast link.
    static constexpr int kBodyReadSize = 256 * 1024;

    CHTTPDownloader(Talvo_Log* pLog, ProgressCallback pfnProgress);
    virtual ~CHTTPDownloader();
    CHTTPDownloader(const CHTTPDownloader&) = delete;
    CHTTPDownloader& operator=(const CHTTPDownloader&) = delete;

    bool InitSocket();
    bool UnInitSocket();

    // Where a download may continue a partial file: the file holds nOffset bytes of the version
    // that validator names (the ETag or Last-Modified an earlier response gave), and the window
    // has been told of nCounted bytes of it already.
    struct ResumeFrom
    {
        long long nOffset = 0;
        std::string validator;
        long long nCounted = 0;
    };

    // A failed download ends with one level-1 line that says what happened.
    int Download(std::string url, std::string localPath);
    // The same, asking for the rest of the file from.nOffset on (Range and If-Range): a 206
    // answer with that range continues the file, a 200 starts it over, anything else fails as
    // without a resume. The progress callback is told of the bytes already there that the
    // window has not counted yet.
    int Download(std::string url, std::string localPath, const ResumeFrom& from);
    // What the last Download saw.
    const TransferReport& LastTransfer() const;

    // True for an "http://" URL whose request fits the buffer and whose port is a 16-bit number
    // (an IPv6 host in brackets, "http://[::1]:8080/..."); otherwise logs why and returns false.
    bool CheckUrl(const std::string& url);
    // Host and port text of the authority (an IPv6 host without its brackets); the port text is
    // "80" when the URL names none.
    void SplitUrl(const std::string& url, std::string& host, std::string& port);
    // Sends the request for head ("GET /path") in one call; the send result, -1 on failure.
    int SendRequest(platform::SocketHandle socket, const std::string& host, int port,
                    const std::string& head);

    void SetTimings(const Timings& timings);
    // The most body bytes each following download may write (negative: no limit); a longer body
    // fails the download (4 plain, 8 chunked) with SizeLimitPassed set.
    void SetSizeLimit(long long maxBytes) { m_sizeLimit.Set(maxBytes); }
    bool SizeLimitPassed() const { return m_sizeLimit.Passed(); }
    // The sink told of the target's opening and of every byte the following downloads write
    // into it (download/writtensink.h); null for none.
    void SetWrittenSink(CWrittenSink* pSink) { m_pWrittenSink = pSink; }

private:
    struct Connection
    {
        platform::SocketHandle socket = platform::kInvalidSocket;
        std::string host; // the numeric address once resolved: the one connected, or tried last
        std::vector<std::string> addresses; // every address of the host, in the resolver's order
        std::string portText;
        int port = 0;
        std::string path;
    };
    struct ChunkedState;
    // ReadFirstHeader: the chunked body follows on this connection.
    static constexpr int kGoOnChunked = 1000;
    // ReadFirstHeader: the response redirects to m_strRedirect.
    static constexpr int kRedirected = 1001;

    int DownloadOnce(std::string url, const std::string& localPath);
    // The redirect of a response whose status asks for one: kRedirected, or the result.
    int TakeRedirect(const std::string& url, const httpheader::ResponseInfo& info);
    // Moves url to the redirect's target; false, logged, after the last hop allowed.
    bool NextHop(int hop, std::string& url);

    int OpenConnection(std::string& url, Connection& connection);
    int ConnectWithRetries(Connection& connection);
    bool ConnectOnce(Connection& connection, const std::string& address, int attempt);
    // One pass over the host's addresses; true with the socket connected to the first that took it.
    bool ConnectAny(Connection& connection);

    int ReceiveResponse(Connection& connection, const std::string& url, const std::string& localPath);
    // Reads the whole response header; false, with the reason logged, when it did not end.
    bool ReceiveHeader(platform::SocketHandle socket, CHeaderReader& reader);
    int ReadFirstHeader(Connection& connection, ChunkedState& state, const CHeaderReader& reader,
                        const std::string& url, const std::string& localPath);
    int RefuseUnreadable(const httpheader::ResponseInfo& info, bool bPlain);
    int ReceiveChunkedBody(Connection& connection, ChunkedState& state, CBodySink& file,
                           const std::string& localPath);
    int ReceiveChunks(Connection& connection, ChunkedState& state, CBodySink& file,
                      const std::string& localPath);
    int FailChunkLoop(CChunkedDecoder::Status end, const ChunkedState& state, const std::string& localPath);

    struct PlainBody;
    int ReceivePlainResponse(Connection& connection, const httpheader::ResponseInfo& info, const std::string& header,
                             const char* firstBody, int firstBytes, const std::string& localPath);
    // The offset the response continues the file from, or 0 when it starts the file over.
    long long ContinuedOffset(const httpheader::ResponseInfo& info, const std::string& header);
    bool OpenTarget(CDownloadFile& file, const std::string& localPath, long long continueFrom);
    bool FinishPlain();
    bool ReceivePlainBody(Connection& connection, CBodySink& file, PlainBody& body);
    // WaitForBody: the transfer has been under the low-speed limit for a whole window.
    static constexpr int kTooSlow = -2;
    int WaitForBody(platform::SocketHandle socket, CProgressMeter& meter, const CSpeedWatch& watch);
    void LogTooSlow(const CSpeedWatch& watch);
    bool WritePlainBlock(CBodySink& file, const char* data, int size, PlainBody& body);

    void Note(DownloadFailure failure, int error = 0);
    void NoteReceiveFailure();
    void NoteBody(long long nWritten, long long nExpected);

    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    ProgressCallback m_pfnProgress;
    Talvo_Log* m_pLog;
    CWrittenSink* m_pWrittenSink = nullptr;
    std::vector<char> m_bodyBuffer; // kBodyReadSize bytes once a plain body is read
    Timings m_timings;
    CSizeLimit m_sizeLimit;
    TransferReport m_report;
    ResumeFrom m_resume; // of the download under way
    DownloadFailure m_lastConnectFailure = DownloadFailure::None;
    int m_nLastConnectError = 0;
    std::string m_strRedirect; // where the last response redirected to
};
