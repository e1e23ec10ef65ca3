// The response side of Download: the first read, the choice of the body mode, and the chunked
// body decoded on the connection of the request.
#include "download/chunkframe.h"
#include "download/downloadfile.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"

#include <cstring>

namespace {

constexpr int kMaxIdlePeriods = 10;

} // namespace

// State of one chunked transfer: the bytes of a chunk not yet complete stay at the start of the
// buffer, always followed by a zero byte.
struct CHTTPDownloader::ChunkedState
{
    char buffer[kBufferSize + 1] = {};
    int nUnconsumed = 0;
    std::string header;
    int nDeclared = httpheader::kNotAnnounced;
    long long nReceived = 0; // after the header, chunk framing included
    long long nPreviousReceived = 0;
    long long nWritten = 0;  // decoded body bytes in the file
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
    ChunkedState state;
    const int count = platform::ReceiveBytes(connection.socket, state.buffer, kBufferSize);
    // A failed first read goes on with an empty header, which the status check refuses.
    if (count >= 0) {
        const int headerEnd = httpheader::FindHeaderEnd(state.buffer, count);
        if (headerEnd >= 0)
            state.header.assign(state.buffer, static_cast<size_t>(headerEnd));
        Log(4, "[recivesize:%d]\r\n%s\n\n%s\n", count, state.header.c_str(), state.buffer);
        if (headerEnd < 0) {
            Log(1, "<error> No end of the response header in the first %d bytes.", count);
            platform::CloseSocket(connection.socket);
            return 8;
        }
        const int surplus = count - headerEnd - 4;
        state.nReceived += surplus;
        httpheader::ParseTransferInfo(state.header, state.nDeclared);
        if (state.nDeclared == httpheader::kNotChunked) {
            platform::CloseSocket(connection.socket);
            return DownloadPlain(url, localPath) ? 0 : 4;
        }
        Log(4, "[recivesize:%d] surplus_len = %d, len=%d", count, surplus, headerEnd + 4);
        if (surplus > 0) {
            std::memmove(state.buffer, state.buffer + headerEnd + 4, static_cast<size_t>(surplus));
            state.buffer[surplus] = '\0';
            state.nUnconsumed = surplus;
        }
        Log(4, "[recivesize:%d] surplus_len = %d, offset=%d", count, surplus, state.nUnconsumed);
    }

    CDownloadFile file;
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

// The body bytes of the first read, then the receive loop. The status is looked at only after
// the first read's data is written, so a short body that reaches the announced length in the
// first read succeeds whatever the status.
int CHTTPDownloader::ReceiveChunkedBody(Connection& connection, ChunkedState& state,
                                        CDownloadFile& file, const std::string& localPath)
{
    const char* path = localPath.c_str();
    Log(1, "<Info>Open file[-%s] Success.", path);
    Log(1, "<Info>begin write first file[-%s].", path);
    const ChunkLoopEnd first = RunChunkLoop(state, file, false);
    Log(1, "<Info>end write first file[-%s].", path);
    if (first == ChunkLoopEnd::Invalid || first == ChunkLoopEnd::WriteFailed)
        return FailChunkLoop(first, state, localPath);
    const bool ok = httpheader::IsResponseOk(state.header);
    if (state.nWritten == state.nDeclared || (first == ChunkLoopEnd::Terminated && ok))
        return 0;

    Log(1, "<Info>begin recv file[-%s].", path);
    int result = 8;
    if (!ok)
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
    for (;;) {
        const int ready = platform::WaitReadable(connection.socket, m_timings.nWaitMs);
        if (ready < 0) {
            Log(1, "<error>Read socket error.");
            return 8;
        }
        if (ready == 0) {
            if (state.nReceived > state.nPreviousReceived) {
                Log(1, "<Info>Recv the file timeout %lld -- %lld", state.nReceived, state.nWritten);
                state.nPreviousReceived = state.nReceived;
            } else if (++state.nIdlePeriods >= kMaxIdlePeriods) {
                Log(1, "<error>Recv the file timeout %lld -- %lld", state.nReceived, state.nWritten);
                return 8;
            }
            continue;
        }
        const int count = platform::ReceiveBytes(connection.socket, state.buffer + state.nUnconsumed,
                                                 kBufferSize - state.nUnconsumed);
        state.nPreviousReceived = state.nReceived;
        if (count == 0) {
            Log(1, "<error> The server closed the connection before the end of the file. %lld -- %lld",
                state.nReceived, state.nWritten);
            return 8;
        }
        if (count < 0) {
            Log(4, "receive data is overflow");
            return 8;
        }
        state.nReceived += count;
        state.nUnconsumed += count;
        state.buffer[state.nUnconsumed] = '\0';
        const ChunkLoopEnd end = RunChunkLoop(state, file, true);
        if (end == ChunkLoopEnd::Invalid || end == ChunkLoopEnd::WriteFailed)
            return FailChunkLoop(end, state, localPath);
        if (state.nWritten == state.nDeclared || end == ChunkLoopEnd::Terminated) {
            Log(4, "<debug> Finish to download. %lld", state.nWritten);
            return 0;
        }
    }
}

// Writes every complete chunk at the start of the buffer and keeps the rest there.
CHTTPDownloader::ChunkLoopEnd CHTTPDownloader::RunChunkLoop(ChunkedState& state, CDownloadFile& file,
                                                            bool bTrace)
{
    int& valid = state.nUnconsumed;
    for (;;) {
        const chunkframe::Chunk chunk = chunkframe::TakeChunk(state.buffer, valid, kBufferSize);
        if (chunk.status == chunkframe::Chunk::Status::Invalid)
            return ChunkLoopEnd::Invalid;
        if (chunk.status != chunkframe::Chunk::Status::Complete) {
            if (bTrace)
                Log(4, "<debug> already write len = %lld, cur surpluslen = %d", state.nWritten, valid);
            return ChunkLoopEnd::NeedMore;
        }
        if (!file.Write(state.buffer + chunk.nDataOffset, static_cast<size_t>(chunk.nDataLength)))
            return ChunkLoopEnd::WriteFailed;
        state.nWritten += chunk.nDataLength;
        const ChunkLoopEnd after = chunk.IsLast() ? ChunkLoopEnd::Terminated : ChunkLoopEnd::NeedMore;
        if (chunk.nConsumed == valid) {
            valid = 0;
            if (bTrace)
                Log(4, "<debug> already write len = %lld, cur surpluslen = %d", state.nWritten, 0);
            return after;
        }
        const int before = valid;
        valid -= chunk.nConsumed;
        std::memmove(state.buffer, state.buffer + chunk.nConsumed, static_cast<size_t>(valid));
        state.buffer[valid] = '\0';
        if (bTrace)
            Log(4, "<debug> already write len = %lld, cur surpluslen = %d, cur packetlen = %d, cur_buf_len = %d",
                state.nWritten, valid, chunk.nConsumed, before);
        if (chunk.IsLast())
            return after;
    }
}

int CHTTPDownloader::FailChunkLoop(ChunkLoopEnd end, const ChunkedState& state,
                                   const std::string& localPath)
{
    if (end == ChunkLoopEnd::WriteFailed)
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
    else
        Log(1, "<error> Bad chunk in the response. %lld -- %lld", state.nReceived, state.nWritten);
    return 8;
}
