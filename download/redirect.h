#pragma once

#include <string>

// Where a redirect leads, for the download client's own URLs.
namespace redirect {

// The most redirects one download follows.
constexpr int kMaxHops = 5;

// 301, 302, 303, 307 and 308: the resource is to be fetched from the Location.
bool IsRedirectStatus(int status);

// The Location resolved against the URL that gave it: an absolute "http://" URL as it is, a
// scheme-relative, absolute-path or relative reference completed from the URL; the fragment is
// dropped. False for a location with another scheme (https://, ftp:, ...) or an empty one.
bool Resolve(const std::string& url, const std::string& location, std::string& target);

} // namespace redirect
