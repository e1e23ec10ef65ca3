/*
 * Turns the bytes of a chunked body, arriving in arbitrary pieces, into plain data for a sink. The
 * caller reads into ReadArea, reports the count to Received and then calls Decode, which loops
 * over small steps until one says stop. Two fields carry the position inside a large chunk from
 * one call to the next: the data bytes still due and whether the closing CR LF is awaited. Each
 * step removes what it used through Drop, so the next one starts at the front of the buffer.
 */
#include "download/chunkeddecoder.h"

#include "download/chunkframe.h"
#include "support/talvolog.h"

#include <algorithm>
#include <cstring>

CChunkedDecoder::CChunkedDecoder(Talvo_Log* pLog) : m_pLog(pLog) {}

void CChunkedDecoder::Received(int count)
{
    if (count <= 0)
        return;
    // Clamped to the free space, so the zero byte lands at index 4096 at most, the extra element
    // of m_buffer.
    m_nUnconsumed += std::min(count, ReadCapacity());
    m_buffer[m_nUnconsumed] = '\0';
}

void CChunkedDecoder::Discard(int count)
{
    Drop(std::min(std::max(count, 0), m_nUnconsumed));
}

CChunkedDecoder::Status CChunkedDecoder::Decode(CBodySink& sink, bool bTrace)
{
    Status status = Status::NeedMore;
    for (;;) {
        Step step;
        // Remaining data is tested first: a large chunk sets both fields at once, and its CR LF
        // comes after its data.
        if (m_nLargeRemaining > 0)
            step = StreamLargeData(sink, bTrace, status);
        else if (m_bAwaitDataEnd)
            step = ExpectDataEnd(status);
        else
            step = DecodeFrame(sink, bTrace, status);
        if (step == Step::Stop)
            return status;
    }
}

// One chunk from the start of the buffer.
CChunkedDecoder::Step CChunkedDecoder::DecodeFrame(CBodySink& sink, bool bTrace, Status& status)
{
    // The capacity is passed along because a chunk that can never fit must be streamed; waiting
    // for it would fill the buffer and leave no room to read.
    const chunkframe::Chunk chunk = chunkframe::TakeChunk(m_buffer, m_nUnconsumed, kCapacity);
    switch (chunk.status) {
    case chunkframe::Chunk::Status::Invalid:
        status = Status::Invalid;
        return Step::Stop;
    case chunkframe::Chunk::Status::Empty:
    case chunkframe::Chunk::Status::Incomplete:
        TraceLine(bTrace, m_nUnconsumed, 0);
        status = Status::NeedMore;
        return Step::Stop;
    case chunkframe::Chunk::Status::Large: {
        // For a chunk of 10000 bytes behind the size line "2710" and CR LF, a full buffer of 4096
        // gives 4090 data bytes now and leaves 5910 for StreamLargeData.
        const int part = static_cast<int>(
            std::min<long long>(m_nUnconsumed - chunk.nDataOffset, chunk.nDataLength));
        if (!sink.Write(m_buffer + chunk.nDataOffset, static_cast<size_t>(part))) {
            status = Status::WriteFailed;
            return Step::Stop;
        }
        m_nWritten += part;
        m_nLargeRemaining = chunk.nDataLength - part;
        m_bAwaitDataEnd = true;
        Drop(chunk.nDataOffset + part);
        return Step::Continue;
    }
    case chunkframe::Chunk::Status::Complete:
        break;
    }
    // Written before Drop, which moves later bytes over this data. A refused write is neither
    // counted nor dropped.
    if (!sink.Write(m_buffer + chunk.nDataOffset, static_cast<size_t>(chunk.nDataLength))) {
        status = Status::WriteFailed;
        return Step::Stop;
    }
    m_nWritten += chunk.nDataLength;
    status = chunk.IsLast() ? Status::Terminated : Status::NeedMore;
    const int before = m_nUnconsumed;
    Drop(chunk.nConsumed);
    // An emptied buffer stops the loop with the status set above, which is Terminated if this was
    // the last chunk.
    if (m_nUnconsumed == 0) {
        TraceLine(bTrace, 0, 0);
        return Step::Stop;
    }
    TraceLine(bTrace, before, chunk.nConsumed);
    return chunk.IsLast() ? Step::Stop : Step::Continue;
}

// The data of a chunk larger than the buffer goes to the sink as it arrives.
CChunkedDecoder::Step CChunkedDecoder::StreamLargeData(CBodySink& sink, bool bTrace, Status& status)
{
    const int part = static_cast<int>(std::min<long long>(m_nUnconsumed, m_nLargeRemaining));
    if (!sink.Write(m_buffer, static_cast<size_t>(part))) {
        status = Status::WriteFailed;
        return Step::Stop;
    }
    m_nWritten += part;
    m_nLargeRemaining -= part;
    Drop(part);
    // Data still due means the whole buffer was used, so nothing is left to decode until the next
    // read.
    if (m_nLargeRemaining > 0) {
        TraceLine(bTrace, 0, 0);
        status = Status::NeedMore;
        return Step::Stop;
    }
    return Step::Continue;
}

// The CR LF after the data of a large chunk.
CChunkedDecoder::Step CChunkedDecoder::ExpectDataEnd(Status& status)
{
    if (m_nUnconsumed < 2) {
        // A single byte is judged early: a lone CR stays in the buffer until its LF arrives, while
        // any other byte is already invalid.
        status = m_nUnconsumed == 1 && m_buffer[0] != '\r' ? Status::Invalid : Status::NeedMore;
        return Step::Stop;
    }
    if (m_buffer[0] != '\r' || m_buffer[1] != '\n') {
        status = Status::Invalid;
        return Step::Stop;
    }
    m_bAwaitDataEnd = false;
    Drop(2);
    return Step::Continue;
}

// Expects count to be between 0 and m_nUnconsumed, which its callers ensure. The ranges may
// overlap, hence memmove.
void CChunkedDecoder::Drop(int count)
{
    m_nUnconsumed -= count;
    if (m_nUnconsumed > 0)
        std::memmove(m_buffer, m_buffer + count, static_cast<size_t>(m_nUnconsumed));
    m_buffer[m_nUnconsumed] = '\0';
}

// "already write len" after a step: with the bytes kept (a chunk not yet complete, or none), or
// with the bytes left behind a chunk of packet bytes taken from before bytes. Debug lines, but
// only for a log that keeps the chunk detail.
void CChunkedDecoder::TraceLine(bool bTrace, int before, int packet)
{
    if (!bTrace || m_pLog == nullptr || !m_pLog->Wants(Talvo_Log::kChunkDetail))
        return;
    // In the second form m_nUnconsumed is the rest after Drop: 300 bytes before and a packet of
    // 120 give a surplus of 180.
    if (packet == 0)
        m_pLog->Trace(4, "<debug> already write len = %lld, cur surpluslen = %d", m_nWritten, before);
    else
        m_pLog->Trace(4, "<debug> already write len = %lld, cur surpluslen = %d, cur packetlen = %d, cur_buf_len = %d",
                      m_nWritten, m_nUnconsumed, packet, before);
}
