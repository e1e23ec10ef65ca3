#pragma once

#include <string>

// Reading the response header of the download client.
namespace httpheader {

// Declared lengths set by ParseTransferInfo.
constexpr int kNotChunked = -2;
constexpr int kNotAnnounced = -1;

// Offset of the blank line ("\r\n\r\n") that ends the header in the first size bytes, or -1.
int FindHeaderEnd(const char* data, int size);

// True when the header contains "HTTP/1.1 200 OK" anywhere.
bool IsResponseOk(const std::string& header);

// kNotChunked when the header does not mention "chunked"; else the length announced by the
// server's own "Etag: " form ("...<anything>.<decimal length>\"") when it carries one;
// otherwise declared is left as it is.
void ParseTransferInfo(const std::string& header, int& declared);

// The value of the Content-Length field (name in any case), or -1 when there is none or it is
// not a plain decimal number.
long long ContentLength(const std::string& header);

// The C atoi rule (leading blanks, a sign, then the leading digits; 0 when there are none),
// without its undefined overflow: a value beyond 64 bits is saturated and the result is false.
bool ReadLeadingDecimal(const std::string& text, long long& value);

} // namespace httpheader
