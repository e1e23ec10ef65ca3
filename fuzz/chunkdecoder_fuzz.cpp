// Fuzz target: the chunked body decoder, fed in reads of sizes taken from the input. The same
// body decoded in whole-buffer reads must give the same bytes and the same end.
#include "download/chunkeddecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class CCollectingSink : public CBodySink
{
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

struct Outcome
{
    CChunkedDecoder::Status status = CChunkedDecoder::Status::NeedMore;
    std::string bytes;
};

// Feeds body in reads whose sizes cycle through readSizes (each 1 to 255; 0 means a whole
// buffer), as the receive loop does, until the decoder stops asking for more.
Outcome Decode(const std::string& body, const std::string& readSizes)
{
    CChunkedDecoder decoder;
    CCollectingSink sink;
    Outcome outcome;
    std::size_t at = 0;
    for (std::size_t read = 0; at < body.size(); ++read) {
        Check(decoder.ReadCapacity() > 0);
        const int wanted = readSizes.empty() ? 0 : static_cast<unsigned char>(readSizes[read % readSizes.size()]);
        const int capacity = decoder.ReadCapacity();
        const int count = static_cast<int>(
            std::min<std::size_t>(body.size() - at, static_cast<std::size_t>(wanted == 0 ? capacity
                                                                                         : std::min(wanted, capacity))));
        std::memcpy(decoder.ReadArea(), body.data() + at, static_cast<std::size_t>(count));
        at += static_cast<std::size_t>(count);
        decoder.Received(count);
        outcome.status = decoder.Decode(sink, true);
        Check(decoder.Written() == static_cast<long long>(sink.bytes.size()));
        Check(decoder.Data()[decoder.Unconsumed()] == '\0');
        if (outcome.status != CChunkedDecoder::Status::NeedMore)
            break;
    }
    outcome.bytes = sink.bytes;
    return outcome;
}

} // namespace

// Input: one byte n, then n read sizes, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t sizesLength = std::min<std::size_t>(data[0], size - 1);
    const std::string readSizes(reinterpret_cast<const char*>(data) + 1, sizesLength);
    const std::string body(reinterpret_cast<const char*>(data) + 1 + sizesLength, size - 1 - sizesLength);

    const Outcome pieces = Decode(body, readSizes);
    const Outcome whole = Decode(body, std::string());
    Check(pieces.status == whole.status);
    Check(pieces.bytes == whole.bytes);
    Check(pieces.bytes.size() <= body.size());
    return 0;
}
