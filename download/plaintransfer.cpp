// The plain transfer: the request repeated on a connection of its own, and the bytes after the
// header copied into the file up to the Content-Length, or until the server closes the
// connection when there is none.
#include "download/contentdecoder.h"
#include "download/downloadfile.h"
#include "download/headerreader.h"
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
    CHeaderReader reader;
    if (!ReceiveHeader(connection.socket, reader)) {
        platform::CloseSocket(connection.socket);
        return false;
    }
    const std::string header = reader.Header();
    Log(3, "\r\n%s", header.c_str());
    const httpheader::ResponseInfo info = httpheader::ParseResponse(header);
    if (RefuseUnreadable(info, true) != 0 || RefuseCodedPlain(info)) {
        platform::CloseSocket(connection.socket);
        return false;
    }

    CDownloadFile file;
    if (!file.Open(localPath)) {
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
        platform::CloseSocket(connection.socket);
        return false;
    }
    file.SetLimit(&m_sizeLimit);
    PlainBody body(m_pfnProgress, info.nContentLength);
    CContentDecoder decoded(file, info.contentCoding);
    bool bComplete = false;
    // The body bytes that came with the header are written before the status is looked at.
    if (WritePlainBlock(decoded, reader.Body(), body.Wanted(reader.BodySize()), body)) {
        if (!info.IsOk())
            Log(1, "<error> HTTP Response error.");
        else if (body.Complete())
            bComplete = FinishPlain();
        else
            bComplete = ReceivePlainBody(connection, decoded, body);
    }
    if (!decoded.Finish() && !decoded.TargetFailed()) {
        Log(1, "<error> The %s body does not decode or ends before its coded stream.", info.contentCodings.c_str());
        bComplete = false;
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
bool CHTTPDownloader::ReceivePlainBody(Connection& connection, CBodySink& file, PlainBody& body)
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

bool CHTTPDownloader::WritePlainBlock(CBodySink& file, const char* data, int size, PlainBody& body)
{
    if (!file.Write(data, static_cast<size_t>(size)))
        return false;
    body.nWritten += size;
    body.meter.Add(size);
    return true;
}
