/*
 * Turns the raw bytes of an HTTP response header into a ResponseInfo, and keeps nothing between
 * calls. FindHeaderEnd tells where the header text stops and the body starts; that text, without
 * its last line end, is what ParseResponse expects. ParseResponse reads the status line, then
 * hands each further line to ReadField, which fills the result directly or gathers in a FieldScan
 * what can be judged only after the last field. The helpers pass string_views into the caller's
 * header, so whatever outlives the parse is copied into strings or numbers. IsResponseOk and
 * ParseTransferInfo each run a full parse and pick their answer from it.
 */
#include "download/httpheader.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace httpheader {

namespace {

int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters a field name may hold.
bool IsTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The result is a view into the same characters, so it is valid only as long as the text it was
// cut from.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A line without the CR of its CR LF end.
std::string_view WithoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Only text is folded, so lower has to be given in lower case already or it can never match.
bool EqualsNoCase(std::string_view text, const char* lower)
{
    if (text.size() != std::strlen(lower))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

// The elements of a comma-separated field value, trimmed; empty elements are skipped.
std::vector<std::string_view> ListElements(std::string_view value)
{
    std::vector<std::string_view> elements;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view element = Trimmed(value.substr(0, comma));
        if (!element.empty())
            elements.push_back(element);
        // Without this stop, npos + 1 would wrap to 0, remove_prefix would take nothing off and
        // the loop would not end.
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return elements;
}

// "HTTP/1.<digit> <3 digits>", then the end of the line or a blank and a reason text.
int ReadStatusLine(std::string_view line)
{
    static const char kVersion[] = "HTTP/1.";
    const size_t versionLength = std::strlen(kVersion);
    // The size test comes first because it makes the indexing after it valid: 7 characters of
    // version text plus 5 make 12, exactly the length of "HTTP/1.1 200".
    if (line.size() < versionLength + 5 || line.substr(0, versionLength) != kVersion ||
        !IsDigit(line[versionLength]) || line[versionLength + 1] != ' ')
        return 0;
    const std::string_view rest = line.substr(versionLength + 2);
    // A fourth character has to be a blank, so "HTTP/1.1 2000" gives 0 rather than 200.
    if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2]) ||
        (rest.size() > 3 && rest[3] != ' '))
        return 0;
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

// The length inside an Etag value: the text between its first full stop and its last
// double quote. False when the value has no such part.
bool ReadEtagLength(std::string_view value, int& length)
{
    const size_t stop = value.find('.');
    const size_t quote = value.rfind('"');
    if (stop == std::string_view::npos || quote == std::string_view::npos || quote < stop)
        return false;
    long long number = 0;
    // The result can be ignored because a number too long for 64 bits comes back saturated and is
    // then clamped to the int range: "x.1234" in quotes gives 1234, "x.5000000000" gives
    // 2147483647.
    ReadLeadingDecimal(std::string(value.substr(stop + 1, quote - stop - 1)), number);
    length = ClampToInt(number);
    return true;
}

// One or more Content-Length values, all digits and all equal.
void ReadContentLength(std::string_view value, ResponseInfo& info)
{
    const std::vector<std::string_view> elements = ListElements(value);
    // An empty value, or one of commas alone, counts as invalid and not as an absent length.
    if (elements.empty())
        info.bContentLengthValid = false;
    for (const std::string_view element : elements) {
        long long length = 0;
        for (const char c : element) {
            // Tests before multiplying, so the sum cannot overflow. With length 922337203685477580
            // a next digit 7 just reaches LLONG_MAX and passes, while for 8 the bound drops to
            // ...579 and the value is refused.
            if (!IsDigit(c) || length > (LLONG_MAX - (c - '0')) / 10) {
                info.bContentLengthValid = false;
                return;
            }
            length = length * 10 + (c - '0');
        }
        // The earlier length may come from this list or from a previous Content-Length field, as
        // info is shared by both: "5, 5" stays valid, "5, 6" does not. Nothing sets the flag back
        // to true.
        if (info.nContentLength >= 0 && info.nContentLength != length)
            info.bContentLengthValid = false;
        info.nContentLength = length;
    }
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The elements of a Content-Encoding field; "identity" changes nothing and is left out.
void ReadContentCodings(std::string_view value, ResponseInfo& info)
{
    for (const std::string_view element : ListElements(value)) {
        const std::string coding = LowerCase(element);
        if (coding == "identity")
            continue;
        // Codings of repeated fields are joined in the order they arrive. ContentCodingOf compares
        // the whole string, so "gzip, br" matches no single coding and ends as Unsupported.
        info.contentCodings += (info.contentCodings.empty() ? "" : ", ") + coding;
    }
}

ContentCoding ContentCodingOf(const std::string& codings)
{
    if (codings.empty())
        return ContentCoding::Identity;
    if (codings == "gzip" || codings == "x-gzip")
        return ContentCoding::Gzip;
    if (codings == "deflate")
        return ContentCoding::Deflate;
    return ContentCoding::Unsupported;
}

struct FieldScan
{
    std::vector<std::string> codings; // of every Transfer-Encoding field, in order, lower case
    // Kept apart from codings because a Transfer-Encoding field with an empty value adds no
    // element, yet must not be taken for a plain body.
    bool bTransferEncoding = false;
    bool bEtagSeen = false;
};

// One field line; false when it is not "name: value".
bool ReadField(std::string_view line, FieldScan& scan, ResponseInfo& info)
{
    if (!IsFieldLine(line))
        return false;
    const size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (EqualsNoCase(name, "transfer-encoding")) {
        scan.bTransferEncoding = true;
        for (const std::string_view element : ListElements(value)) {
            // Parameters after a semicolon are dropped, so "Chunked;x=1" is recorded as "chunked".
            std::string coding(Trimmed(element.substr(0, element.find(';'))));
            for (char& c : coding)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            scan.codings.push_back(coding);
        }
    } else if (EqualsNoCase(name, "content-length")) {
        ReadContentLength(value, info);
    } else if (EqualsNoCase(name, "content-encoding")) {
        ReadContentCodings(value, info);
    } else if (EqualsNoCase(name, "location") && info.location.empty()) {
        // The test is for an empty location, so a Location without a value leaves room for a later
        // one.
        info.location = std::string(Trimmed(value));
    } else if (name == "Etag" && !scan.bEtagSeen) {
        // The server's own form, recognised only as written ("ETag" is another server's tag).
        scan.bEtagSeen = true;
        // The flag is set before the value is read, so a first Etag without a length still shuts
        // out later ones; nEtagLength then stays kNotAnnounced.
        ReadEtagLength(value, info.nEtagLength);
    }
    return true;
}

BodyFraming FramingOf(const FieldScan& scan)
{
    if (!scan.bTransferEncoding)
        return BodyFraming::Plain;
    // Naming "chunked" twice, in one field or in two, gives two codings and therefore Unsupported.
    return scan.codings.size() == 1 && scan.codings[0] == "chunked" ? BodyFraming::Chunked
                                                                     : BodyFraming::Unsupported;
}

} // namespace

// A blank is not a token character, so both "Name : value" and a line that starts with a blank are
// refused.
bool IsFieldLine(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!IsTokenChar(line[i]))
            return false;
    return true;
}

int FindHeaderEnd(const char* data, int size, int* pBodyStart)
{
    if (size <= 0)
        return -1;
    const std::string_view text(data, static_cast<size_t>(size));
    // A line ends with LF, CR LF or bare LF alike; the header ends at the first empty line.
    for (size_t lineFeed = text.find('\n'); lineFeed != std::string_view::npos;
         lineFeed = text.find('\n', lineFeed + 1)) {
        size_t next = lineFeed + 1;
        if (next < text.size() && text[next] == '\r')
            ++next;
        // Also taken when the bytes stop right after the CR of a possible empty line; the answer
        // is then -1 until a call with more bytes sees its LF.
        if (next >= text.size() || text[next] != '\n')
            continue;
        if (pBodyStart != nullptr)
            *pBodyStart = static_cast<int>(next + 1);
        // In "A\r\n\r\nB" the first LF is at 2 and the empty line's LF at 4: the body starts at 5
        // and the length returned is 1, which leaves out the CR as well.
        return static_cast<int>(lineFeed > 0 && text[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed);
    }
    return -1;
}

ResponseInfo ParseResponse(const std::string& header)
{
    ResponseInfo info;
    std::string_view rest(header);
    const size_t statusEnd = rest.find('\n');
    info.nStatus = ReadStatusLine(WithoutCarriageReturn(rest.substr(0, statusEnd)));
    bool bFieldsReadable = true;
    FieldScan scan;
    while (statusEnd != std::string_view::npos && !rest.empty()) {
        // Drops the line handled last, on the first pass the status line. The LF is sure to be
        // found, as the loop is left once a line has none. A header that ends in LF yields an
        // empty last line and so counts as unreadable.
        rest.remove_prefix(rest.find('\n') + 1);
        const size_t end = rest.find('\n');
        const std::string_view line = WithoutCarriageReturn(rest.substr(0, end));
        // A folded line (leading blank) or a line without a name is not a field.
        if (line.empty() || !ReadField(line, scan, info))
            bFieldsReadable = false;
        if (end == std::string_view::npos)
            break;
    }
    info.framing = FramingOf(scan);
    info.contentCoding = ContentCodingOf(info.contentCodings);
    // An unreadable line does not stop the loop, so the fields after it are still in info when
    // this is false.
    info.bWellFormed = info.nStatus != 0 && bFieldsReadable;
    return info;
}

// Looks at the status alone: a 200 whose field lines are unreadable still gives true.
bool IsResponseOk(const std::string& header)
{
    return ParseResponse(header).IsOk();
}

void ParseTransferInfo(const std::string& header, int& declared)
{
    const ResponseInfo info = ParseResponse(header);
    // Framing is decided first, so an Etag length counts only for a chunked body.
    if (info.framing == BodyFraming::Plain)
        declared = kNotChunked;
    else if (info.framing == BodyFraming::Unsupported)
        declared = kUnsupportedCoding;
    else if (info.nEtagLength != kNotAnnounced)
        declared = info.nEtagLength;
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
        // The same bound as in ReadContentLength, but here the value saturates by its sign and the
        // digits left are not read.
        if (magnitude > (LLONG_MAX - digit) / 10) {
            value = negative ? LLONG_MIN : LLONG_MAX;
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating cannot overflow, since magnitude is at most LLONG_MAX. " -42abc" gives -42 and
    // "abc" gives 0, both with true.
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace httpheader
