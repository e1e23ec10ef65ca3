// The plain transfer: the request repeated on a connection of its own, and the bytes after the
// header copied into the file up to the Content-Length, or until the server closes the
// connection when there is none.
#include "download/downloadfile.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"
#include "download/progressmeter.h"

#include <algorithm>
#include <cstdio>

// Body bytes of one plain transfer: how many the header announces and how many are written.
struct CHTTPDownloader::PlainBody
{
    PlainBody(ProgressCallback pfnProgress, long long expected) : meter(pfnProgress), nExpected(expected) {}

    bool Complete() const { return nExpected >= 0 && nWritten >= nExpected; }
    // Of size bytes just read, those that belong to the body.
    int Wanted(int size) const
    {
        return nExpected < 0 ? size : static_cast<int>(std::min<long long>(size, nExpected - nWritten));
    }

    CProgressMeter meter;
    long long nExpected; // -1 without a Content-Length
    long long nWritten = 0;
};

bool CHTTPDownloader::DownloadPlain(std::string url, std::string localPath)
{
    Connection connection;
    if (OpenConnection(url, true, connection) != 0)
        return false;
    if (platform::WaitReadable(connection.socket, m_timings.nWaitMs) <= 0) {
        Log(1, "<error>Get the response error.");
        platform::CloseSocket(connection.socket);
        return false;
    }
    const int count = platform::ReceiveBytes(connection.socket, m_szRecvBuf, kBufferSize);
    if (count < 0) {
        Log(1, "<error>Read socket error.");
        platform::CloseSocket(connection.socket);
        return false;
    }
    m_szRecvBuf[count] = '\0';
    const int headerEnd = httpheader::FindHeaderEnd(m_szRecvBuf, count);
    const std::string header =
        headerEnd >= 0 ? std::string(m_szRecvBuf, static_cast<size_t>(headerEnd)) : std::string();
    Log(3, "\r\n%s", header.c_str());
    if (headerEnd < 0) {
        Log(1, "<error> No end of the response header in the first %d bytes.", count);
        platform::CloseSocket(connection.socket);
        return false;
    }
    const httpheader::ResponseInfo info = httpheader::ParseResponse(header);
    if (RefuseUnreadable(info, true) != 0 || RefuseCodedPlain(info)) {
        platform::CloseSocket(connection.socket);
        return false;
    }

    CDownloadFile file(m_pWrittenSink);
    if (!file.Open(localPath)) {
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
        platform::CloseSocket(connection.socket);
        return false;
    }
    PlainBody body(m_pfnProgress, info.nContentLength);
    bool bComplete = false;
    // The body bytes of the first read are written before the status is looked at.
    const int firstBytes = count - headerEnd - 4;
    if (WritePlainBlock(file, m_szRecvBuf + headerEnd + 4, body.Wanted(firstBytes), body)) {
        if (!info.IsOk())
            Log(1, "<error> HTTP Response error.");
        else if (body.Complete())
            bComplete = FinishPlain();
        else
            bComplete = ReceivePlainBody(connection, file, body);
    }
    body.meter.Flush();
    const bool bWritten = file.Close();
    platform::CloseSocket(connection.socket);
    if (!bWritten) {
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
        return false;
    }
    if (bComplete && body.nExpected >= 0 && body.nWritten < body.nExpected) {
        Log(1, "<error> The server closed the connection after %lld of %lld bytes.", body.nWritten,
            body.nExpected);
        return false;
    }
    return bComplete;
}

// The plain transfer's own answer must be plain as well: its bytes are written as they come.
bool CHTTPDownloader::RefuseCodedPlain(const httpheader::ResponseInfo& info)
{
    if (info.framing == httpheader::BodyFraming::Plain)
        return false;
    Log(1, "<error> The response to the plain request is not plain.");
    return true;
}

bool CHTTPDownloader::FinishPlain()
{
    Log(3, "<debug> Finish to download.");
    return true;
}

// Until the Content-Length is reached or, without one, the server closes the connection (true),
// or a wait or read fails or a whole wait passes in silence (false).
bool CHTTPDownloader::ReceivePlainBody(Connection& connection, CDownloadFile& file, PlainBody& body)
{
    for (;;) {
        const int ready = WaitReadableReporting(connection.socket, body.meter);
        if (ready < 0) {
            Log(1, "<error>Read socket error.");
            return false;
        }
        if (ready == 0) {
            Log(1, "<error>Recv the file timeout.");
            return false;
        }
        const int count = platform::ReceiveBytes(connection.socket, m_szRecvBuf, kBufferSize);
        if (count == 0)
            return FinishPlain();
        if (count < 0) {
            std::fputs("receive data is overflow\n", stdout);
            return false;
        }
        m_szRecvBuf[count] = '\0';
        if (!WritePlainBlock(file, m_szRecvBuf, body.Wanted(count), body))
            return false;
        if (body.Complete())
            return FinishPlain();
    }
}

// The usual wait, but bytes gathered for the progress callback are reported first when no data
// comes before they are due.
int CHTTPDownloader::WaitReadableReporting(platform::SocketHandle socket, CProgressMeter& meter)
{
    const int due = meter.MsUntilDue();
    if (due >= 0) {
        const int ready = platform::WaitReadable(socket, due);
        if (ready != 0)
            return ready;
        meter.Flush();
    }
    return platform::WaitReadable(socket, m_timings.nWaitMs);
}

bool CHTTPDownloader::WritePlainBlock(CDownloadFile& file, const char* data, int size, PlainBody& body)
{
    if (!file.Write(data, static_cast<size_t>(size)))
        return false;
    body.nWritten += size;
    body.meter.Add(size);
    return true;
}
