#pragma once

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

    struct Entry
    {
        zip_uint64_t nIndex = 0;
        zip_uint64_t nCompressedSize = 0;
        zip_uint64_t nDeclaredSize = 0; // uncompressed, as the central directory gives it
        bool bCrcKnown = false;
        zip_uint32_t nCrc = 0;
    };

    CWholeEntryInflater() = default;
    ~CWholeEntryInflater();
    CWholeEntryInflater(const CWholeEntryInflater&) = delete;
    CWholeEntryInflater& operator=(const CWholeEntryInflater&) = delete;

    // Whether an entry of this method and these sizes goes through here.
    static bool Suits(zip_int32_t method, bool compressedSizeKnown, zip_uint64_t compressedSize,
                      zip_uint64_t declaredSize);

    // False when libdeflate has no memory for its tables: the entry is streamed then.
    bool Ready();
    // The result codes of CTalvoZipper: Ok, CorruptEntry (with *reason) or WriteFailed.
    int Unpack(zip_t* archive, const Entry& entry, QFile* out, QString* reason);

private:
    int ReadCompressed(zip_t* archive, const Entry& entry, QString* reason);
    int Inflate(const Entry& entry, QString* reason);

    libdeflate_decompressor* m_pDecompressor = nullptr;
    std::vector<char> m_compressed;
    std::vector<char> m_inflated;
    size_t m_nInflated = 0;
};
