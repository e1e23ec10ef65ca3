#include "download/chunkframe.h"

#include "download/httpheader.h"

#include <cstdint>
#include <string_view>

namespace chunkframe {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The size line read with the base-16 rule of the C conversion functions (an optional "0x",
// then the leading hexadecimal digits; a chunk extension after them is ignored). The line must
// start with a digit, so blanks and signs are refused. -1 when it is not a 32-bit size.
long long ReadChunkSize(const char* line, int length)
{
    if (length == 0 || HexValue(line[0]) < 0)
        return -1;
    int at = 0;
    if (length > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X') && HexValue(line[2]) >= 0)
        at = 2;
    long long size = 0;
    for (; at < length && HexValue(line[at]) >= 0; ++at) {
        size = size * 16 + HexValue(line[at]);
        if (size > INT32_MAX)
            return -1;
    }
    return size;
}

Chunk Make(Chunk::Status status)
{
    Chunk chunk;
    chunk.status = status;
    return chunk;
}

// The last chunk: its size line ends at lineEnd; the trailer fields after it are read and
// dropped up to the empty line that ends the body.
Chunk TakeLastChunk(std::string_view data, size_t lineEnd, int capacity)
{
    const size_t sectionEnd = data.find("\r\n\r\n", lineEnd);
    if (sectionEnd == std::string_view::npos)
        return Make(data.size() >= static_cast<size_t>(capacity) ? Chunk::Status::Invalid
                                                                 : Chunk::Status::Incomplete);
    for (size_t line = lineEnd + 2; line < sectionEnd + 2;) {
        const size_t end = data.find("\r\n", line);
        if (!httpheader::IsFieldLine(data.substr(line, end - line)))
            return Make(Chunk::Status::Invalid);
        line = end + 2;
    }
    Chunk chunk = Make(Chunk::Status::Complete);
    chunk.nDataOffset = static_cast<int>(lineEnd) + 2;
    chunk.nConsumed = static_cast<int>(sectionEnd) + 4;
    return chunk;
}

} // namespace

Chunk TakeChunk(const char* data, int size, int capacity)
{
    if (size <= 0)
        return Make(Chunk::Status::Empty);
    const std::string_view bytes(data, static_cast<size_t>(size));
    const size_t lineEnd = bytes.find("\r\n");
    if (lineEnd == std::string_view::npos)
        return Make(size >= capacity ? Chunk::Status::Invalid : Chunk::Status::Incomplete);
    const int lineLength = static_cast<int>(lineEnd);
    const long long dataLength = ReadChunkSize(data, lineLength);
    if (dataLength < 0)
        return Make(Chunk::Status::Invalid);
    if (dataLength == 0)
        return TakeLastChunk(bytes, lineEnd, capacity);

    Chunk chunk = Make(Chunk::Status::Complete);
    chunk.nDataOffset = lineLength + 2;
    chunk.nDataLength = static_cast<int>(dataLength);
    if (dataLength > capacity - 4 - lineLength) {
        chunk.status = Chunk::Status::Large;
        return chunk;
    }
    if (dataLength > size - 4 - lineLength)
        return Make(Chunk::Status::Incomplete);
    chunk.nConsumed = lineLength + chunk.nDataLength + 4;
    const char* after = data + chunk.nDataOffset + chunk.nDataLength;
    if (after[0] != '\r' || after[1] != '\n')
        return Make(Chunk::Status::Invalid);
    return chunk;
}

} // namespace chunkframe
