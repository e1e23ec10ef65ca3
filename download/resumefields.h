#pragma once

#include <string>

// What continuing a partial download takes from a response header: the validator that names
// the file's version for If-Range, and the range a 206 answer sends.
namespace resumefields {

struct Fields
{
    std::string etag;         // as sent, quotes included; empty when none
    std::string lastModified; // as sent; empty when none
    // Content-Range "bytes first-last/total"; valid only when all three are numbers and
    // first <= last < total.
    bool bRangeValid = false;
    long long nFirst = 0;
    long long nLast = 0;
    long long nTotal = 0;
};

Fields Read(const std::string& header);

// The validator to send back in If-Range: a strong ETag, else the Last-Modified date, else
// empty (a weak ETag cannot vouch for the bytes).
std::string Validator(const Fields& fields);

// The header fields of a request that continues a file from offset, with its validator.
std::string RangeFields(long long offset, const std::string& validator);

} // namespace resumefields
