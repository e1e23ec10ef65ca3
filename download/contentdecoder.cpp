#include "download/contentdecoder.h"

namespace {

constexpr int kGzipWindow = 16 + MAX_WBITS;
constexpr int kRawDeflateWindow = -MAX_WBITS;

// A zlib stream header: deflate method, and the two bytes a multiple of 31.
bool IsZlibHeader(unsigned char first, unsigned char second)
{
    return (first & 0x0f) == Z_DEFLATED && ((first << 8) | second) % 31 == 0;
}

} // namespace

CContentDecoder::CContentDecoder(CBodySink& target, httpheader::ContentCoding coding)
    : m_target(target), m_coding(coding)
{
}

CContentDecoder::~CContentDecoder()
{
    if (m_bStarted)
        inflateEnd(&m_stream);
}

bool CContentDecoder::Write(const char* data, std::size_t size)
{
    if (m_coding == httpheader::ContentCoding::Identity)
        return m_target.Write(data, size);
    if (m_bFailed)
        return false;
    if (size == 0)
        return true;
    if (!m_bStarted)
        return Start(data, size);
    return Inflate(data, size);
}

bool CContentDecoder::Finish() const
{
    if (m_coding == httpheader::ContentCoding::Identity)
        return true;
    return !m_bFailed && !m_bHoldingFirstByte && (m_bEnded || !m_bStarted);
}

// The zlib stream is set up at the first bytes: a deflate body's wrapping is known only from
// its first two.
bool CContentDecoder::Start(const char* data, std::size_t size)
{
    int window = kGzipWindow;
    if (m_coding == httpheader::ContentCoding::Deflate) {
        if (!m_bHoldingFirstByte && size == 1) {
            m_firstByte = data[0];
            m_bHoldingFirstByte = true;
            return true;
        }
        const unsigned char first = static_cast<unsigned char>(m_bHoldingFirstByte ? m_firstByte : data[0]);
        const unsigned char second = static_cast<unsigned char>(m_bHoldingFirstByte ? data[0] : data[1]);
        window = IsZlibHeader(first, second) ? MAX_WBITS : kRawDeflateWindow;
    } else if (m_coding != httpheader::ContentCoding::Gzip) {
        m_bFailed = true;
        return false;
    }
    m_output.reset(new char[kOutputSize]);
    if (inflateInit2(&m_stream, window) != Z_OK) {
        m_bFailed = true;
        return false;
    }
    m_bStarted = true;
    if (m_bHoldingFirstByte) {
        m_bHoldingFirstByte = false;
        if (!Inflate(&m_firstByte, 1))
            return false;
    }
    return Inflate(data, size);
}

// Until every byte is taken and zlib holds no more output for a full buffer.
bool CContentDecoder::Inflate(const char* data, std::size_t size)
{
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream.avail_in = static_cast<uInt>(size);
    for (bool bMore = true; bMore;) {
        if (m_bEnded) {
            if (m_stream.avail_in == 0)
                break;
            // Another gzip member may follow; after a deflate stream nothing may.
            if (m_coding != httpheader::ContentCoding::Gzip || inflateReset(&m_stream) != Z_OK) {
                m_bFailed = true;
                return false;
            }
            m_bEnded = false;
        }
        m_stream.next_out = reinterpret_cast<Bytef*>(m_output.get());
        m_stream.avail_out = static_cast<uInt>(kOutputSize);
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR)
            break; // every byte taken and nothing left to give
        if (status != Z_OK && status != Z_STREAM_END) {
            m_bFailed = true;
            return false;
        }
        const std::size_t produced = kOutputSize - m_stream.avail_out;
        if (produced > 0 && !m_target.Write(m_output.get(), produced)) {
            m_bFailed = m_bTargetFailed = true;
            return false;
        }
        m_bEnded = status == Z_STREAM_END;
        bMore = m_stream.avail_in > 0 || m_stream.avail_out == 0;
    }
    return true;
}
