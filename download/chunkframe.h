#pragma once

// The framing of a chunked body: "<hex size>[;extension]\r\n<size bytes>\r\n", ended by a chunk
// of size 0 and the trailer section (field lines, then an empty line).
namespace chunkframe {

struct Chunk
{
    enum class Status {
        Empty,      // no bytes to look at
        Incomplete, // the chunk has not fully arrived yet
        Complete,   // a whole chunk starts the data
        Large,      // the size line has arrived, but the chunk cannot fit the buffer
        Invalid     // the bytes cannot be a chunk
    };
    Status status = Status::Empty;
    int nDataOffset = 0; // where the chunk's data starts
    int nDataLength = 0;
    int nConsumed = 0;   // size line, data and both CR LF pairs (the trailer section for the last)

    bool IsLast() const { return status == Status::Complete && nDataLength == 0; }
};

// The chunk at the start of the first size bytes of data, in a buffer that can hold capacity
// bytes. A size line that is empty or not hexadecimal, a size beyond 32 bits, data not followed
// by CR LF, a trailer line that is no field and a size line or trailer section that cannot fit
// the buffer are invalid. A chunk too large for the buffer is Large: the caller streams its
// nDataLength bytes from nDataOffset on.
Chunk TakeChunk(const char* data, int size, int capacity);

} // namespace chunkframe
