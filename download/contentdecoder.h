#pragma once

#include "download/chunkeddecoder.h"
#include "download/httpheader.h"

#include <zlib.h>

#include <memory>

// Undoes the content coding of a body on its way to the file: gzip (one or more members) or
// deflate (zlib-wrapped, or raw as some servers send it), decoded with zlib; an identity body
// passes through untouched.
class CContentDecoder : public CBodySink
{
public:
    CContentDecoder(CBodySink& target, httpheader::ContentCoding coding);
    ~CContentDecoder() override;
    CContentDecoder(const CContentDecoder&) = delete;
    CContentDecoder& operator=(const CContentDecoder&) = delete;

    // False when the bytes do not decode or the target refuses the decoded ones.
    bool Write(const char* data, std::size_t size) override;
    // True when the coded body is complete: its stream has ended (or no byte came at all).
    bool Finish() const;
    // True when the failure came from the target, not from the coded bytes.
    bool TargetFailed() const { return m_bTargetFailed; }

private:
    bool Start(const char* data, std::size_t size);
    bool Inflate(const char* data, std::size_t size);

    static constexpr std::size_t kOutputSize = 64 * 1024;

    CBodySink& m_target;
    httpheader::ContentCoding m_coding;
    z_stream m_stream{};
    bool m_bStarted = false;
    bool m_bEnded = false;
    bool m_bFailed = false;
    bool m_bTargetFailed = false;
    char m_firstByte = 0; // a deflate body's first byte, until the second tells its wrapping
    bool m_bHoldingFirstByte = false;
    std::unique_ptr<char[]> m_output;
};
