// The response side of Download: the header, the choice of the body mode, and the chunked
// body decoded on the connection of the request.
#include "download/chunkeddecoder.h"
#include "download/contentdecoder.h"
#include "download/downloadfile.h"
#include "download/headerreader.h"
#include "download/httpdownloader.h"
#include "download/httpheader.h"
#include "download/progressmeter.h"
#include "download/redirect.h"
#include "download/resumefields.h"
#include "download/speedwatch.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxIdlePeriods = 10;
static_assert(CHeaderReader::kReadSize <= CChunkedDecoder::kCapacity,
              "the body bytes that come with the header fit the decoder");

// Decoded bytes on their way into the file, counted for the progress callback: handed to the
// meter once per read, not once per chunk.
class CCountedSink : public CBodySink
{
public:
    CCountedSink(CBodySink& file, CProgressMeter& meter) : m_file(file), m_meter(meter) {}
    ~CCountedSink() override { Report(); }
    bool Write(const char* data, std::size_t size) override
    {
        if (!m_file.Write(data, size))
            return false;
        m_nUncounted += static_cast<long long>(size);
        return true;
    }
    void Report()
    {
        for (; m_nUncounted > 0;) {
            const int part = static_cast<int>(std::min<long long>(m_nUncounted, 1 << 30));
            m_meter.Add(part);
            m_nUncounted -= part;
        }
    }

private:
    CBodySink& m_file;
    CProgressMeter& m_meter;
    long long m_nUncounted = 0;
};

} // namespace

// State of one chunked transfer.
struct CHTTPDownloader::ChunkedState
{
    ChunkedState(Talvo_Log* pLog, ProgressCallback pfnProgress, const Timings& timings)
        : decoder(pLog), meter(pfnProgress), watch(timings.nLowSpeedBytesPerSecond, timings.nLowSpeedWindowMs)
    {
    }

    CChunkedDecoder decoder;
    CProgressMeter meter;
    CCountedSink* pCounted = nullptr; // the counting sink, once the file is open
    CSpeedWatch watch; // counts the bytes read, chunk framing included
    std::string header;
    bool bStatusOk = false;
    int nDeclared = httpheader::kNotAnnounced;
    httpheader::ContentCoding coding = httpheader::ContentCoding::Identity;
    std::string codingName;                // as the header names it
    const CContentDecoder* pBody = nullptr; // the decoding sink, once the file is open
    long long nReceived = 0; // after the header, chunk framing included
    long long nPreviousReceived = 0;
    int nIdlePeriods = 0;
};

int CHTTPDownloader::ReceiveResponse(Connection& connection, const std::string& url,
                                     const std::string& localPath)
{
    const int ready = platform::WaitReadable(connection.socket, m_timings.nWaitMs);
    if (ready <= 0) {
        m_report.nSilentSeconds = m_timings.nWaitMs / 1000;
        Note(ready == 0 ? DownloadFailure::NoResponse : DownloadFailure::ReadFailed, platform::LastSocketError());
        Log(1, "<error>Get the response error. %d", ready);
        platform::CloseSocket(connection.socket);
        return 6;
    }
    ChunkedState state(m_pLog, m_pfnProgress, m_timings);
    CHeaderReader reader;
    if (!ReceiveHeader(connection.socket, reader)) {
        platform::CloseSocket(connection.socket);
        return 8;
    }
    const int mode = ReadFirstHeader(connection, state, reader, url, localPath);
    if (mode != kGoOnChunked)
        return mode;

    CDownloadFile file(m_pWrittenSink);
    if (!file.Open(localPath)) {
        Note(DownloadFailure::FileFailed);
        Log(1, "<error>Open file[-%s] fail.", localPath.c_str());
        platform::CloseSocket(connection.socket);
        return 7;
    }
    file.SetLimit(&m_sizeLimit);
    CCountedSink counted(file, state.meter);
    state.pCounted = &counted;
    CContentDecoder body(counted, state.coding);
    state.pBody = &body;
    int result = ReceiveChunkedBody(connection, state, body, localPath);
    if (result == 0 && !body.Finish()) {
        Note(DownloadFailure::BadResponse);
        Log(1, "<error> The %s body ends before its coded stream.", state.codingName.c_str());
        result = 8;
    }
    counted.Report();
    state.meter.Flush();
    NoteBody(state.decoder.Written(), state.nDeclared);
    if (!file.Close() && result == 0) {
        Note(DownloadFailure::FileFailed);
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
        result = 8;
    }
    platform::CloseSocket(connection.socket);
    return result;
}

// The header decides the body mode. Returns kGoOnChunked with the body bytes that came with the
// header in the decoder, or the result of the download with the socket closed: a plain body is
// read here, on the same connection. A header that cannot be read or a coding other than
// chunked fails before the file is opened.
int CHTTPDownloader::ReadFirstHeader(Connection& connection, ChunkedState& state, const CHeaderReader& reader,
                                     const std::string& url, const std::string& localPath)
{
    state.header = reader.Header();
    const int surplus = reader.BodySize();
    Log(4, "[recivesize:%d]\r\n%s\n\n%s\n", static_cast<int>(reader.Received().size()), state.header.c_str(),
        reader.Received().c_str());
    const httpheader::ResponseInfo info = httpheader::ParseResponse(state.header);
    m_report.nStatus = info.nStatus;
    if (info.bWellFormed && redirect::IsRedirectStatus(info.nStatus)) {
        platform::CloseSocket(connection.socket);
        return TakeRedirect(url, info);
    }
    const int failure = RefuseUnreadable(info, false);
    if (failure != 0) {
        platform::CloseSocket(connection.socket);
        return failure;
    }
    // A coded body's ranges count coded bytes: only an identity body can be continued.
    if (info.contentCoding == httpheader::ContentCoding::Identity)
        m_report.validator = resumefields::Validator(resumefields::Read(state.header));
    if (info.framing == httpheader::BodyFraming::Plain) {
        Log(3, "\r\n%s", state.header.c_str());
        const int result = ReceivePlainResponse(connection, info, state.header, reader.Body(), surplus, localPath);
        platform::CloseSocket(connection.socket);
        return result;
    }
    state.bStatusOk = info.IsOk();
    state.nDeclared = info.nEtagLength;
    state.coding = info.contentCoding;
    state.codingName = info.contentCodings;
    state.nReceived += surplus;
    std::memcpy(state.decoder.ReadArea(), reader.Body(), static_cast<size_t>(surplus));
    state.decoder.Received(surplus);
    Log(4, "[recivesize:%d] surplus_len = %d, len=%d", static_cast<int>(reader.Received().size()), surplus,
        static_cast<int>(reader.Received().size()) - surplus);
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
    if (info.contentCoding == httpheader::ContentCoding::Unsupported) {
        Log(1, "<error> The response uses the content coding [%s], which cannot be decoded.",
            info.contentCodings.c_str());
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
                                        CBodySink& file, const std::string& localPath)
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
    if (!state.bStatusOk) {
        Note(DownloadFailure::HttpStatus);
        Log(1, "<error> HTTP Response error.");
    }
    else
        result = ReceiveChunks(connection, state, file, localPath);
    Log(1, "<Info>end recv file[-%s].", path);
    return result;
}

// The receive loop. A silent period right after new data is free; ten further silent periods
// in the whole transfer end it.
int CHTTPDownloader::ReceiveChunks(Connection& connection, ChunkedState& state,
                                   CBodySink& file, const std::string& localPath)
{
    CChunkedDecoder& decoder = state.decoder;
    for (;;) {
        const int ready = WaitForBody(connection.socket, state.meter, state.watch);
        if (ready == kTooSlow) {
            LogTooSlow(state.watch);
            return 8;
        }
        if (ready < 0) {
            Note(DownloadFailure::ReadFailed, platform::LastSocketError());
            Log(1, "<error>Read socket error.");
            return 8;
        }
        if (ready == 0) {
            if (state.nReceived > state.nPreviousReceived) {
                Log(1, "<Info>Recv the file timeout %lld -- %lld", state.nReceived, decoder.Written());
                state.nPreviousReceived = state.nReceived;
            } else if (++state.nIdlePeriods >= kMaxIdlePeriods) {
                m_report.nSilentSeconds = m_timings.nWaitMs / 1000;
                Note(DownloadFailure::Silent);
                Log(1, "<error>Recv the file timeout %lld -- %lld", state.nReceived, decoder.Written());
                return 8;
            }
            continue;
        }
        const int count = platform::ReceiveBytes(connection.socket, decoder.ReadArea(), decoder.ReadCapacity());
        state.nPreviousReceived = state.nReceived;
        if (count == 0) {
            Note(DownloadFailure::ClosedEarly);
            Log(1, "<error> The server closed the connection before the end of the file. %lld -- %lld",
                state.nReceived, decoder.Written());
            return 8;
        }
        if (count < 0) {
            NoteReceiveFailure();
            return 8;
        }
        state.nReceived += count;
        state.watch.Add(count);
        decoder.Received(count);
        const CChunkedDecoder::Status end = decoder.Decode(file, true);
        state.pCounted->Report();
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
    Note(end == CChunkedDecoder::Status::WriteFailed && (state.pBody == nullptr || state.pBody->TargetFailed())
             ? DownloadFailure::FileFailed
             : DownloadFailure::BadResponse);
    if (end == CChunkedDecoder::Status::WriteFailed && state.pBody != nullptr && !state.pBody->TargetFailed())
        Log(1, "<error> The %s body does not decode.", state.codingName.c_str());
    else if (end == CChunkedDecoder::Status::WriteFailed)
        Log(1, "<error>Write file[-%s] fail.", localPath.c_str());
    else
        Log(1, "<error> Bad chunk in the response. %lld -- %lld", state.nReceived, state.decoder.Written());
    return 8;
}
