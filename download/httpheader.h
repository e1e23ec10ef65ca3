#pragma once

#include <string>
#include <string_view>

// Reading the response header of the download client.
namespace httpheader {

// Declared lengths set by ParseTransferInfo.
constexpr int kNotChunked = -2;
constexpr int kNotAnnounced = -1;
// The body is sent in a transfer coding the client cannot undo (anything but a lone "chunked").
constexpr int kUnsupportedCoding = -3;

// How the body of a response is framed, from its Transfer-Encoding fields.
enum class BodyFraming {
    Plain,      // no Transfer-Encoding: the body runs to the Content-Length or the close
    Chunked,    // "chunked" is the one and only coding
    Unsupported // any other coding or list of codings
};

// The content coding of a body, from its Content-Encoding fields ("identity" elements aside).
enum class ContentCoding {
    Identity,   // none
    Gzip,       // a lone "gzip" (or "x-gzip")
    Deflate,    // a lone "deflate"
    Unsupported // any other coding or more than one
};

// What the client takes from a response header.
struct ResponseInfo
{
    // The status line and every field line could be read.
    bool bWellFormed = false;
    // The code of the status line ("HTTP/1.1 200 OK" gives 200); 0 when there is none.
    int nStatus = 0;
    BodyFraming framing = BodyFraming::Plain;
    // The Content-Length (-1 without one); meaningful only when bContentLengthValid.
    long long nContentLength = -1;
    // False for a value that is not all digits, overflows, or disagrees with another one.
    bool bContentLengthValid = true;
    // The length the server announces in its own "Etag" form, or kNotAnnounced.
    int nEtagLength = kNotAnnounced;
    ContentCoding contentCoding = ContentCoding::Identity;
    // The codings as the server named them, lower case, comma-separated ("" without any).
    std::string contentCodings;
    // The value of the first Location field, trimmed ("" without one).
    std::string location;

    bool IsOk() const { return nStatus == 200; }
};

// The end of the header in the first size bytes, whose lines end in CR LF or in a bare LF: the
// length of the header text (status and field lines, without the end of the last line), or -1
// when no empty line ends it yet. *pBodyStart, when given, is set to the offset of the first
// byte after that empty line.
int FindHeaderEnd(const char* data, int size, int* pBodyStart = nullptr);

// The header text before its blank line, read line by line (CR LF or bare LF) and field by
// field. Field names are compared without regard to case, except the server's "Etag" form,
// which is matched as written.
ResponseInfo ParseResponse(const std::string& header);

// True for a "name: value" line whose name is a token (no blanks, no folding).
bool IsFieldLine(std::string_view line);

// True when the status line of the header reports 200.
bool IsResponseOk(const std::string& header);

// kNotChunked for a plain body, kUnsupportedCoding for a coding other than a lone "chunked";
// for a chunked body the length of the server's "Etag" form ("...<anything>.<decimal
// length>\"") when it carries one, otherwise declared is left as it is.
void ParseTransferInfo(const std::string& header, int& declared);

// The C atoi rule (leading blanks, a sign, then the leading digits; 0 when there are none),
// without its undefined overflow: a value beyond 64 bits is saturated and the result is false.
bool ReadLeadingDecimal(const std::string& text, long long& value);

} // namespace httpheader
