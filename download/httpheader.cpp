#include "download/httpheader.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

namespace httpheader {

namespace {

const char kBlankLine[] = "\r\n\r\n";
const char kEtagName[] = "Etag: ";

int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The length inside an Etag value: the text between its first full stop and its last
// double quote. False when the value has no such part.
bool ReadEtagLength(const std::string& value, int& length)
{
    const size_t stop = value.find('.');
    const size_t quote = value.rfind('"');
    if (stop == std::string::npos || quote == std::string::npos || quote < stop)
        return false;
    long long number = 0;
    ReadLeadingDecimal(value.substr(stop + 1, quote - stop - 1), number);
    length = ClampToInt(number);
    return true;
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* lowerPrefix)
{
    for (size_t i = 0; lowerPrefix[i] != '\0'; ++i, ++at)
        if (at >= text.size() || std::tolower(static_cast<unsigned char>(text[at])) != lowerPrefix[i])
            return false;
    return true;
}

} // namespace

int FindHeaderEnd(const char* data, int size)
{
    if (size <= 0)
        return -1;
    const size_t found = std::string_view(data, static_cast<size_t>(size)).find(kBlankLine);
    return found != std::string_view::npos ? static_cast<int>(found) : -1;
}

bool IsResponseOk(const std::string& header)
{
    return header.find("HTTP/1.1 200 OK") != std::string::npos;
}

void ParseTransferInfo(const std::string& header, int& declared)
{
    if (header.find("chunked") == std::string::npos) {
        declared = kNotChunked;
        return;
    }
    const size_t name = header.find(kEtagName);
    if (name == std::string::npos)
        return;
    const size_t start = name + std::strlen(kEtagName);
    const size_t end = header.find("\r\n", start);
    ReadEtagLength(header.substr(start, end == std::string::npos ? std::string::npos : end - start),
                   declared);
}

long long ContentLength(const std::string& header)
{
    static const char kName[] = "content-length:";
    const size_t nameLength = std::strlen(kName);
    for (size_t line = 0; line < header.size();) {
        const size_t end = header.find("\r\n", line);
        const size_t lineEnd = end == std::string::npos ? header.size() : end;
        if (lineEnd - line > nameLength && StartsWithNoCase(header, line, kName)) {
            const std::string value = header.substr(line + nameLength, lineEnd - line - nameLength);
            const size_t digits = value.find_first_not_of(" \t");
            long long length = 0;
            if (digits == std::string::npos || !std::isdigit(static_cast<unsigned char>(value[digits])) ||
                !ReadLeadingDecimal(value, length))
                return -1;
            return length;
        }
        line = lineEnd + 2;
    }
    return -1;
}

bool ReadLeadingDecimal(const std::string& text, long long& value)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    long long magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        if (magnitude > (LLONG_MAX - digit) / 10) {
            value = negative ? LLONG_MIN : LLONG_MAX;
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace httpheader
