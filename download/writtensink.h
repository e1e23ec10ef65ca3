#pragma once

#include <cstddef>

// Told every body byte a download writes into its target file, in file order, on the
// downloading thread, right after the bytes are written: a checksum computed here needs no
// second read of the file.
//
// A download that opens its target afresh (created or truncated) calls Started() first; what
// was told before it no longer counts. A download that continues a partial file calls
// Started() and then Written() with the bytes already in the file, before the new ones, so
// the sink always holds the file from its first byte.
class CWrittenSink
{
public:
    virtual ~CWrittenSink() = default;
    virtual void Started() = 0;
    // size bytes were written right after those told before.
    virtual void Written(const char* data, std::size_t size) = 0;
};
