/*
 * Picks the fields needed for resuming out of a raw response header and builds the request fields
 * that ask for the rest. Read splits the header into lines and keeps the ETag, the Last-Modified
 * date and a Content-Range that passes its checks. Validator then chooses what RangeFields sends
 * back with the offset.
 */
#include "download/resumefields.h"

#include <cctype>
#include <cstdlib>

namespace resumefields {

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // Lines are split at '\n' alone, so the '\r' of the line ending is still there and is cut
    // here.
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both names must end together, otherwise a name that is just the beginning of the other would
    // match.
    return i == a.size() && b[i] == '\0';
}

// Digits only, no sign, no overflow.
bool ReadNumber(const std::string& text, long long& value)
{
    // Any 18 digits fit into a long long, so the loop needs no overflow check; longer texts are
    // refused even if they begin with zeros.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

void ReadRange(const std::string& value, Fields& fields)
{
    const std::string unit = "bytes ";
    if (value.compare(0, unit.size(), unit) != 0)
        return;
    const std::string range = value.substr(unit.size());
    const size_t dash = range.find('-');
    const size_t slash = range.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return;
    long long first = 0;
    long long last = 0;
    long long total = 0;
    // "bytes 500-999/2000" gives 500, 999 and 2000. A total of "*" is no number and fails, as does
    // a last byte of 2000 out of 2000, since positions count from 0. The fields are set after all
    // checks, so a refused range leaves them untouched.
    if (!ReadNumber(range.substr(0, dash), first) || !ReadNumber(range.substr(dash + 1, slash - dash - 1), last) ||
        !ReadNumber(range.substr(slash + 1), total) || first > last || last >= total)
        return;
    fields.bRangeValid = true;
    fields.nFirst = first;
    fields.nLast = last;
    fields.nTotal = total;
}

} // namespace

Fields Read(const std::string& header)
{
    Fields fields;
    size_t start = header.find('\n'); // past the status line
    while (start != std::string::npos) {
        ++start;
        const size_t end = header.find('\n', start);
        const std::string line = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = line.substr(0, colon);
            const std::string value = Trimmed(line.substr(colon + 1));
            if (SameName(name, "ETag"))
                fields.etag = value;
            else if (SameName(name, "Last-Modified"))
                fields.lastModified = value;
            else if (SameName(name, "Content-Range"))
                ReadRange(value, fields);
        }
        // The end of this line is the newline before the next; npos after the last line ends the
        // loop.
        start = end;
    }
    return fields;
}

std::string Validator(const Fields& fields)
{
    // A weak tag looks like W/"abc", so an opening quote is what marks a strong one.
    if (!fields.etag.empty() && fields.etag.front() == '"')
        return fields.etag;
    return fields.lastModified;
}

// An offset of 500 asks for everything after the first 500 bytes. Both lines carry their own line
// ending, so the text fits between other fields. The validator should not be empty, since the
// If-Range line is written regardless.
std::string RangeFields(long long offset, const std::string& validator)
{
    return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + validator + "\r\n";
}

} // namespace resumefields
