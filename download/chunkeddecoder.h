#pragma once

#include <cstddef>

class Talvo_Log;

// Where decoded body bytes go.
class CBodySink
{
public:
    virtual ~CBodySink() = default;
    // False when the bytes could not be stored; the decoding stops then.
    virtual bool Write(const char* data, std::size_t size) = 0;
};

// Decodes a chunked body that arrives in reads into one fixed buffer. A chunk that fits the
// buffer is kept there until it is complete and then written whole; a larger chunk is written
// through the buffer as its bytes arrive. The bytes not yet decoded stay at the start of the
// buffer, always followed by a zero byte.
class CChunkedDecoder
{
public:
    static constexpr int kCapacity = 4096;

    enum class Status {
        NeedMore,   // every complete piece is written; more bytes are needed
        Terminated, // the last chunk and its trailer section have been read
        Invalid,    // the bytes are no chunked body
        WriteFailed // the sink refused bytes
    };

    // Debug lines of every decoding step go to pLog (level 4) when it is set and keeps the
    // chunk detail (Talvo_Log::kChunkDetail).
    explicit CChunkedDecoder(Talvo_Log* pLog = nullptr);

    // The free part of the buffer, for the next read, and its size (never 0 while the decoding
    // goes on).
    char* ReadArea() { return m_buffer + m_nUnconsumed; }
    int ReadCapacity() const { return kCapacity - m_nUnconsumed; }
    // count bytes were read into ReadArea.
    void Received(int count);
    // Drops the first count bytes of the buffer (the response header of the first read).
    void Discard(int count);

    // Writes every complete piece of the buffer to the sink. bTrace adds the debug lines.
    Status Decode(CBodySink& sink, bool bTrace);

    // The bytes not yet decoded, followed by a zero byte.
    const char* Data() const { return m_buffer; }
    long long Written() const { return m_nWritten; }
    int Unconsumed() const { return m_nUnconsumed; }

private:
    enum class Step { Continue, Stop };
    Step DecodeFrame(CBodySink& sink, bool bTrace, Status& status);
    Step StreamLargeData(CBodySink& sink, bool bTrace, Status& status);
    Step ExpectDataEnd(Status& status);
    void Drop(int count);
    void TraceLine(bool bTrace, int before, int packet);

    Talvo_Log* m_pLog;
    char m_buffer[kCapacity + 1] = {};
    int m_nUnconsumed = 0;
    long long m_nWritten = 0;
    // Inside a chunk larger than the buffer: its data bytes still to come, then its CR LF.
    long long m_nLargeRemaining = 0;
    bool m_bAwaitDataEnd = false;
};
