#pragma once

#include "support/zipentrydata.h"

#include <QString>

#include <zip.h>

#include <vector>

class QFile;
struct libdeflate_decompressor;

// Unpacks a deflated entry of moderate size in one go: its compressed bytes are read whole and
// inflated with libdeflate into one buffer, which is checked against the declared size and CRC
// before it is written. That is about twice as fast as inflating the stream piece by piece, and
// the CRC costs a fraction. Each unpacking thread has one, with buffers it keeps between entries.
class CWholeEntryInflater
{
public:
    // Entries up to this size go through here; larger ones are streamed, so that the threads'
    // buffers stay small.
    static constexpr zip_uint64_t kLargestEntry = 8 * 1024 * 1024;

    CWholeEntryInflater() = default;
    ~CWholeEntryInflater();
    CWholeEntryInflater(const CWholeEntryInflater&) = delete;
    CWholeEntryInflater& operator=(const CWholeEntryInflater&) = delete;

    // Whether an entry of this method and these sizes goes through here.
    static bool Suits(const ZipEntryData& declared);

    // False when libdeflate has no memory for its tables: the entry is streamed then.
    bool Ready();
    // The result codes of CTalvoZipper: Ok, CorruptEntry (with *reason) or WriteFailed.
    int Unpack(zip_t* archive, zip_uint64_t index, const ZipEntryData& declared, QFile* out, QString* reason);

private:
    int ReadCompressed(zip_t* archive, zip_uint64_t index, const ZipEntryData& declared, QString* reason);
    // The inflated bytes are the first *pSize of m_inflated.
    int Inflate(const ZipEntryData& declared, size_t* pSize, QString* reason);

    libdeflate_decompressor* m_pDecompressor = nullptr;
    std::vector<char> m_compressed;
    std::vector<char> m_inflated;
};
