#include "download/redirect.h"

#include <cctype>

namespace redirect {

namespace {

const char kHttp[] = "http://";
constexpr size_t kHttpLength = sizeof kHttp - 1;

// Only the text is lowered, so prefix has to be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix, size_t length)
{
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.'.
bool HasScheme(const std::string& reference)
{
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    for (const char c : reference) {
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// "http://authority" of the URL.
std::string Origin(const std::string& url)
{
    const size_t slash = url.find('/', kHttpLength);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

// The URL up to the last '/' of its path, the query left out.
std::string Folder(const std::string& url)
{
    const std::string origin = Origin(url);
    std::string path = url.substr(origin.size());
    path = path.substr(0, path.find('?'));
    const size_t slash = path.rfind('/');
    return origin + (slash == std::string::npos ? "/" : path.substr(0, slash + 1));
}

} // namespace

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool Resolve(const std::string& url, const std::string& location, std::string& target)
{
    const std::string reference = location.substr(0, location.find('#'));
    if (reference.empty())
        return false;
    if (HasScheme(reference)) {
        if (!StartsWithNoCase(reference, kHttp, kHttpLength))
            return false;
        // This test has to come before the one for a single '/', which a "//host/path" reference
        // would also pass.
        target = reference;
    } else if (reference.compare(0, 2, "//") == 0) {
        target = "http:" + reference;
    } else if (reference[0] == '/') {
        target = Origin(url) + reference;
    } else if (reference[0] == '?') {
        target = url.substr(0, url.find('?')) + reference;
    } else {
        target = Folder(url) + reference;
    }
    // A URL of an authority alone asks for its root.
    if (target.find('/', kHttpLength) == std::string::npos)
        target += '/';
    return true;
}

} // namespace redirect
