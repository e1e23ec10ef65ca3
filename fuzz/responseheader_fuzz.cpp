// Fuzz target: the response header as the download client reads it.
#include "download/httpheader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition)
{
    // The trap kills the process, which the fuzzer reports as a crash; unlike assert, it also
    // works with NDEBUG defined.
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0; // the client takes at most 64 KiB of header
    const char* text = reinterpret_cast<const char*>(data);
    int bodyStart = -1;
    const int headerEnd = httpheader::FindHeaderEnd(text, static_cast<int>(size), &bodyStart);
    // With headerEnd 20, bodyStart must be 22 to 24; it may equal size, when no body byte follows.
    Check(headerEnd == -1 || (headerEnd >= 0 && bodyStart >= headerEnd + 2 && bodyStart <= headerEnd + 4 &&
                              bodyStart <= static_cast<int>(size)));
    // Input with no header end is parsed whole, so truncated headers are exercised too.
    const std::string header = headerEnd >= 0 ? std::string(text, static_cast<std::size_t>(headerEnd))
                                              : std::string(text, size);

    const httpheader::ResponseInfo info = httpheader::ParseResponse(header);
    Check(info.nStatus >= 0 && info.nStatus <= 999);
    // Holds one way only: a header that is not well formed may still carry a status. Comparing
    // from position 0 is valid even for an empty header.
    Check(!info.bWellFormed || (info.nStatus != 0 && header.compare(0, 7, "HTTP/1.") == 0));
    Check(info.nContentLength >= -1);
    Check(httpheader::IsResponseOk(header) == (info.nStatus == 200));

    int declared = httpheader::kNotAnnounced;
    httpheader::ParseTransferInfo(header, declared);
    // Both parsers read the same header and must agree on how the body is framed.
    switch (info.framing) {
    case httpheader::BodyFraming::Plain:
        Check(declared == httpheader::kNotChunked);
        break;
    case httpheader::BodyFraming::Unsupported:
        Check(declared == httpheader::kUnsupportedCoding);
        break;
    case httpheader::BodyFraming::Chunked:
        Check(declared == info.nEtagLength);
        break;
    }
    return 0;
}
