// The response side of Download: the first read, the choice of the body mode, and the chunked
// body decoded on the connection of the request.
#include "download/chunkeddecoder.h"
#include "download/downloadfile.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"

namespace {

constexpr int kMaxIdlePeriods = 10;

} // namespace

// State of one chunked transfer.
struct CHTTPDownloader::ChunkedState
{
    explicit ChunkedState(Talvo_Log* pLog) : decoder(pLog) {}

    CChunkedDecoder decoder;
    std::string header;
    bool bStatusOk = false;
    int nDeclared = httpheader::kNotAnnounced;
    long long nReceived = 0; // after the header, chunk framing included
    long long nPreviousReceived = 0;
    int nIdlePeriods = 0;
};

int CHTTPDownloader::ReceiveResponse(Connection& connection, const std::string& url,
                                     const std::string& localPath)
{
    const int ready = platform::WaitReadable(connection.socket, m_timings.nWaitMs);
    if (ready <= 0) {
        Log(1, "<error>Get the response error. %d", ready);
        platform::CloseSocket(connection.socket);
        return 6;
    }
    ChunkedState state(m_pLog);
    const int count =
        platform::ReceiveBytes(connection.socket, state.decoder.ReadArea(), state.decoder.ReadCapacity());
    // A failed first read goes on with an empty header, which the status check refuses.
    if (count >= 0) {
        state.decoder.Received(count);
        const int result = ReadFirstHeader(connection, state, count, url, localPath);
        if (result != kGoOnChunked)
            return result;
    }

    CDownloadFile file(m_pWrittenSink);
    if (!file.Open(localPath)) {
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
        platform::CloseSocket(connection.socket);
        return 7;
    }
    int result = ReceiveChunkedBody(connection, state, file, localPath);
    if (!file.Close() && result == 0) {
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
        result = 8;
    }
    platform::CloseSocket(connection.socket);
    return result;
}

// The header of the first read decides the body mode. Returns kGoOnChunked with the body bytes
// of the read left in the decoder, or the result of the download with the socket closed. A
// header that cannot be read or a coding other than chunked fails before the file is opened.
int CHTTPDownloader::ReadFirstHeader(Connection& connection, ChunkedState& state, int count,
                                     const std::string& url, const std::string& localPath)
{
    const char* first = state.decoder.Data();
    const int headerEnd = httpheader::FindHeaderEnd(first, count);
    if (headerEnd >= 0)
        state.header.assign(first, static_cast<size_t>(headerEnd));
    Log(4, "[recivesize:%d]\r\n%s\n\n%s\n", count, state.header.c_str(), first);
    if (headerEnd < 0) {
        Log(1, "<error> No end of the response header in the first %d bytes.", count);
        platform::CloseSocket(connection.socket);
        return 8;
    }
    const httpheader::ResponseInfo info = httpheader::ParseResponse(state.header);
    const int failure = RefuseUnreadable(info, false);
    if (failure != 0) {
        platform::CloseSocket(connection.socket);
        return failure;
    }
    const int surplus = count - headerEnd - 4;
    state.nReceived += surplus;
    if (info.framing == httpheader::BodyFraming::Plain) {
        platform::CloseSocket(connection.socket);
        return DownloadPlain(url, localPath) ? 0 : 4;
    }
    state.bStatusOk = info.IsOk();
    state.nDeclared = info.nEtagLength;
    Log(4, "[recivesize:%d] surplus_len = %d, len=%d", count, surplus, headerEnd + 4);
    state.decoder.Discard(headerEnd + 4);
    Log(4, "[recivesize:%d] surplus_len = %d, offset=%d", count, surplus, state.decoder.Unconsumed());
    return kGoOnChunked;
}

// The result for a header the client cannot use (8, or 4 for a plain transfer's length), or 0.
int CHTTPDownloader::RefuseUnreadable(const httpheader::ResponseInfo& info, bool bPlain)
{
    const int failure = bPlain ? 4 : 8;
    if (!info.bWellFormed) {
        Log(1, "<error> The response header cannot be read.");
        return failure;
    }
    if (info.framing == httpheader::BodyFraming::Unsupported) {
        Log(1, "<error> The response uses a transfer coding other than chunked.");
        return failure;
    }
    if (info.framing == httpheader::BodyFraming::Plain && !info.bContentLengthValid) {
        Log(1, "<error> The response has an invalid Content-Length.");
        return 4;
    }
    return 0;
}

// The body bytes of the first read, then the receive loop. The status is looked at after the
// first read's data is written; only a 200 response can succeed.
int CHTTPDownloader::ReceiveChunkedBody(Connection& connection, ChunkedState& state,
                                        CDownloadFile& file, const std::string& localPath)
{
    const char* path = localPath.c_str();
    Log(1, "<Info>Open file[-%s] Success.", path);
    Log(1, "<Info>begin write first file[-%s].", path);
    const CChunkedDecoder::Status first = state.decoder.Decode(file, false);
    Log(1, "<Info>end write first file[-%s].", path);
    if (first == CChunkedDecoder::Status::Invalid || first == CChunkedDecoder::Status::WriteFailed)
        return FailChunkLoop(first, state, localPath);
    if (state.bStatusOk &&
        (state.decoder.Written() == state.nDeclared || first == CChunkedDecoder::Status::Terminated))
        return 0;

    Log(1, "<Info>begin recv file[-%s].", path);
    int result = 8;
    if (!state.bStatusOk)
        Log(1, "<error> HTTP Response error.");
    else
        result = ReceiveChunks(connection, state, file, localPath);
    Log(1, "<Info>end recv file[-%s].", path);
    return result;
}

// The receive loop. A silent period right after new data is free; ten further silent periods
// in the whole transfer end it.
int CHTTPDownloader::ReceiveChunks(Connection& connection, ChunkedState& state,
                                   CDownloadFile& file, const std::string& localPath)
{
    CChunkedDecoder& decoder = state.decoder;
    for (;;) {
        const int ready = platform::WaitReadable(connection.socket, m_timings.nWaitMs);
        if (ready < 0) {
            Log(1, "<error>Read socket error.");
            return 8;
        }
        if (ready == 0) {
            if (state.nReceived > state.nPreviousReceived) {
                Log(1, "<Info>Recv the file timeout %lld -- %lld", state.nReceived, decoder.Written());
                state.nPreviousReceived = state.nReceived;
            } else if (++state.nIdlePeriods >= kMaxIdlePeriods) {
                Log(1, "<error>Recv the file timeout %lld -- %lld", state.nReceived, decoder.Written());
                return 8;
            }
            continue;
        }
        const int count = platform::ReceiveBytes(connection.socket, decoder.ReadArea(), decoder.ReadCapacity());
        state.nPreviousReceived = state.nReceived;
        if (count == 0) {
            Log(1, "<error> The server closed the connection before the end of the file. %lld -- %lld",
                state.nReceived, decoder.Written());
            return 8;
        }
        if (count < 0) {
            Log(4, "receive data is overflow");
            return 8;
        }
        state.nReceived += count;
        decoder.Received(count);
        const CChunkedDecoder::Status end = decoder.Decode(file, true);
        if (end == CChunkedDecoder::Status::Invalid || end == CChunkedDecoder::Status::WriteFailed)
            return FailChunkLoop(end, state, localPath);
        if (decoder.Written() == state.nDeclared || end == CChunkedDecoder::Status::Terminated) {
            Log(4, "<debug> Finish to download. %lld", decoder.Written());
            return 0;
        }
    }
}

int CHTTPDownloader::FailChunkLoop(CChunkedDecoder::Status end, const ChunkedState& state,
                                   const std::string& localPath)
{
    if (end == CChunkedDecoder::Status::WriteFailed)
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
    else
        Log(1, "<error> Bad chunk in the response. %lld -- %lld", state.nReceived, state.decoder.Written());
    return 8;
}
