// The plain transfer: the body of the response that came on the request's own connection,
// copied into the file up to the Content-Length, or until the server closes the connection when
// there is none.
#include "download/contentdecoder.h"
#include "download/downloadfile.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"
#include "download/progressmeter.h"
#include "download/resumefields.h"
#include "download/speedwatch.h"

#include <algorithm>
#include <chrono>

// Body bytes of one plain transfer: how many the header announces and how many are written.
struct CHTTPDownloader::PlainBody
{
    PlainBody(ProgressCallback pfnProgress, long long expected, const Timings& timings)
        : meter(pfnProgress), watch(timings.nLowSpeedBytesPerSecond, timings.nLowSpeedWindowMs), nExpected(expected)
    {
    }

    bool Complete() const { return nExpected >= 0 && nWritten >= nExpected; }
    // Of size bytes just read, those that belong to the body.
    int Wanted(int size) const
    {
        return nExpected < 0 ? size : static_cast<int>(std::min<long long>(size, nExpected - nWritten));
    }

    CProgressMeter meter;
    CSpeedWatch watch;
    long long nExpected; // -1 without a Content-Length
    long long nWritten = 0;
};

// The body bytes that came with the header (firstBody, firstBytes) are written before the
// status is looked at; only a 200 response goes on reading. 0 when the body is complete, 7 when the file cannot
// be opened, otherwise 4. The socket stays open for the caller to close.
int CHTTPDownloader::ReceivePlainResponse(Connection& connection, const httpheader::ResponseInfo& info,
                                          const std::string& header, const char* firstBody, int firstBytes,
                                          const std::string& localPath)
{
    const long long continueFrom = ContinuedOffset(info, header);
    CDownloadFile file(m_pWrittenSink);
    if (!OpenTarget(file, localPath, continueFrom))
        return 7;
    file.SetLimit(&m_sizeLimit);
    PlainBody body(m_pfnProgress, info.nContentLength, m_timings);
    // The bar starts at the bytes already there.
    for (long long uncounted = continueFrom - m_resume.nCounted; uncounted > 0;) {
        const int part = static_cast<int>(std::min<long long>(uncounted, 1 << 30));
        body.meter.Add(part);
        uncounted -= part;
    }
    CContentDecoder decoded(file, info.contentCoding);
    bool bComplete = false;
    if (WritePlainBlock(decoded, firstBody, body.Wanted(firstBytes), body)) {
        if (!info.IsOk() && continueFrom == 0) {
            Note(DownloadFailure::HttpStatus);
            Log(1, "<error> HTTP Response error.");
        } else if (body.Complete())
            bComplete = FinishPlain();
        else
            bComplete = ReceivePlainBody(connection, decoded, body);
    }
    if (!decoded.Finish() && !decoded.TargetFailed()) {
        Note(DownloadFailure::BadResponse);
        Log(1, "<error> The %s body does not decode or ends before its coded stream.", info.contentCodings.c_str());
        bComplete = false;
    }
    body.meter.Flush();
    NoteBody(continueFrom + body.nWritten, body.nExpected >= 0 ? continueFrom + body.nExpected : -1);
    if (!file.Close()) {
        Note(DownloadFailure::FileFailed);
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
        return 4;
    }
    if (bComplete && body.nExpected >= 0 && body.nWritten < body.nExpected) {
        Note(DownloadFailure::ClosedEarly);
        Log(1, "<error> The server closed the connection after %lld of %lld bytes.", body.nWritten,
            body.nExpected);
        return 4;
    }
    return bComplete ? 0 : 4;
}

// A 206 answer continues the file only when it sends exactly the rest of it from the offset asked
// for; then its bytes are added to the partial file.
long long CHTTPDownloader::ContinuedOffset(const httpheader::ResponseInfo& info, const std::string& header)
{
    // The range of a coded body counts coded bytes, not those of the file.
    if (m_resume.nOffset <= 0 || info.nStatus != 206 || info.contentCoding != httpheader::ContentCoding::Identity)
        return 0;
    const resumefields::Fields fields = resumefields::Read(header);
    const bool bRest = fields.bRangeValid && fields.nFirst == m_resume.nOffset && fields.nLast == fields.nTotal - 1 &&
                       (info.nContentLength < 0 || info.nContentLength == fields.nLast - fields.nFirst + 1);
    if (!bRest) {
        Log(1, "<error> The answer to the range request from %lld does not send the rest of the file.",
            m_resume.nOffset);
        return 0;
    }
    Log(3, "<Info> The download continues the partial file from %lld of %lld bytes.", m_resume.nOffset,
        fields.nTotal);
    m_report.bContinued = true;
    return m_resume.nOffset;
}

bool CHTTPDownloader::OpenTarget(CDownloadFile& file, const std::string& localPath, long long continueFrom)
{
    const bool bOpened = continueFrom > 0 ? file.OpenToContinue(localPath, continueFrom) : file.Open(localPath);
    if (!bOpened) {
        Note(DownloadFailure::FileFailed);
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
    }
    return bOpened;
}

bool CHTTPDownloader::FinishPlain()
{
    Log(3, "<debug> Finish to download.");
    return true;
}

// Until the Content-Length is reached or, without one, the server closes the connection (true),
// or a wait or read fails, a whole wait passes in silence or the body is too slow (false).
bool CHTTPDownloader::ReceivePlainBody(Connection& connection, CBodySink& file, PlainBody& body)
{
    m_bodyBuffer.resize(kBodyReadSize);
    for (;;) {
        const int ready = WaitForBody(connection.socket, body.meter, body.watch);
        if (ready == kTooSlow) {
            LogTooSlow(body.watch);
            return false;
        }
        if (ready < 0) {
            Note(DownloadFailure::ReadFailed, platform::LastSocketError());
            Log(1, "<error>Read socket error.");
            return false;
        }
        if (ready == 0) {
            m_report.nSilentSeconds = m_timings.nWaitMs / 1000;
            Note(DownloadFailure::Silent);
            Log(1, "<error>Recv the file timeout.");
            return false;
        }
        const int count = platform::ReceiveBytes(connection.socket, m_bodyBuffer.data(), kBodyReadSize);
        if (count == 0)
            return FinishPlain();
        if (count < 0) {
            NoteReceiveFailure();
            return false;
        }
        if (!WritePlainBlock(file, m_bodyBuffer.data(), body.Wanted(count), body))
            return false;
        if (body.Complete())
            return FinishPlain();
    }
}

// Waits for body bytes for at most one silent period: above 0 readable, 0 silent for the whole
// period, below 0 the wait failed, kTooSlow when the low-speed window has run out. Bytes gathered
// for the progress callback are reported when no data comes before they are due.
int CHTTPDownloader::WaitForBody(platform::SocketHandle socket, CProgressMeter& meter, const CSpeedWatch& watch)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point silentUntil = Clock::now() + std::chrono::milliseconds(m_timings.nWaitMs);
    for (;;) {
        if (watch.TooSlow())
            return kTooSlow;
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(silentUntil - Clock::now()).count();
        if (left <= 0)
            return 0;
        int waitMs = static_cast<int>(left);
        for (const int due : {meter.MsUntilDue(), watch.MsUntilDue()})
            if (due >= 0)
                waitMs = std::min(waitMs, due);
        const int ready = platform::WaitReadable(socket, waitMs);
        if (ready != 0)
            return ready;
        if (meter.MsUntilDue() == 0)
            meter.Flush();
    }
}

void CHTTPDownloader::LogTooSlow(const CSpeedWatch& watch)
{
    m_report.nLowSpeedBytesPerSecond = m_timings.nLowSpeedBytesPerSecond;
    m_report.nLowSpeedSeconds = watch.WindowSeconds();
    Note(DownloadFailure::TooSlow);
    Log(1, "<error> The transfer is too slow: %lld bytes in %d s, under %d bytes a second.", watch.BytesInWindow(),
        watch.WindowSeconds(), m_timings.nLowSpeedBytesPerSecond);
}

bool CHTTPDownloader::WritePlainBlock(CBodySink& file, const char* data, int size, PlainBody& body)
{
    if (!file.Write(data, static_cast<size_t>(size))) {
        Note(DownloadFailure::FileFailed);
        return false;
    }
    body.nWritten += size;
    body.meter.Add(size);
    body.watch.Add(size);
    return true;
}
