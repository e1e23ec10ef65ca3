// The plain transfer: the request repeated on a connection of its own, and every byte after
// the header copied into the file until the server closes the connection.
#include "download/downloadfile.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"

#include <cstdio>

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

    CDownloadFile file;
    if (!file.Open(localPath)) {
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
        platform::CloseSocket(connection.socket);
        return false;
    }
    long long nBodyBytes = 0;
    bool bClosedByServer = false;
    // The body bytes of the first read are written before the status is looked at.
    if (WritePlainBlock(file, m_szRecvBuf + headerEnd + 4, count - headerEnd - 4, nBodyBytes)) {
        if (httpheader::IsResponseOk(header))
            bClosedByServer = ReceivePlainBody(connection, file, nBodyBytes);
        else
            Log(1, "<error> HTTP Response error.");
    }
    const bool bWritten = file.Close();
    platform::CloseSocket(connection.socket);
    if (!bWritten) {
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
        return false;
    }
    const long long nExpected = httpheader::ContentLength(header);
    if (bClosedByServer && nExpected >= 0 && nBodyBytes < nExpected) {
        Log(1, "<error> The server closed the connection after %lld of %lld bytes.", nBodyBytes,
            nExpected);
        return false;
    }
    return bClosedByServer;
}

// Until the server closes the connection (true), or a wait or read fails or a whole wait
// passes in silence (false).
bool CHTTPDownloader::ReceivePlainBody(Connection& connection, CDownloadFile& file,
                                       long long& nBodyBytes)
{
    for (;;) {
        const int ready = platform::WaitReadable(connection.socket, m_timings.nWaitMs);
        if (ready < 0) {
            Log(1, "<error>Read socket error.");
            return false;
        }
        if (ready == 0) {
            Log(1, "<error>Recv the file timeout.");
            return false;
        }
        const int count = platform::ReceiveBytes(connection.socket, m_szRecvBuf, kBufferSize);
        if (count == 0) {
            Log(3, "<debug> Finish to download.");
            return true;
        }
        if (count < 0) {
            std::fputs("receive data is overflow\n", stdout);
            return false;
        }
        m_szRecvBuf[count] = '\0';
        if (!WritePlainBlock(file, m_szRecvBuf, count, nBodyBytes))
            return false;
    }
}

bool CHTTPDownloader::WritePlainBlock(CDownloadFile& file, const char* data, int size,
                                      long long& nBodyBytes)
{
    if (!file.Write(data, static_cast<size_t>(size)))
        return false;
    nBodyBytes += size;
    if (m_pfnProgress != nullptr)
        m_pfnProgress(size);
    return true;
}
