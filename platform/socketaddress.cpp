// Name resolution and socket addresses, alike on both systems: getaddrinfo, inet_pton and
// inet_ntop behave the same in Winsock 2 and in POSIX.
#include "platform/socket.h"
#include "platform/socketaddress.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netdb.h>
#endif

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The numeric form of one resolved address; empty for another family.
std::string NumericAddress(const addrinfo& entry)
{
    // INET6_ADDRSTRLEN leaves room for the longest text of either family and its terminator, so
    // one buffer serves both.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (entry.ai_family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr;
    else if (entry.ai_family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr;
    if (raw == nullptr || ::inet_ntop(entry.ai_family, raw, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

// Windows answers an empty name with this machine's own addresses; it names no host.
bool Lookup(const std::string& name, int family, addrinfo** found)
{
    if (name.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = family;
    // Without a socket type, getaddrinfo may list the same address once for each type (stream,
    // datagram, raw).
    hints.ai_socktype = SOCK_STREAM;
    *found = nullptr;
    // On true the caller owns the list and must release it with freeaddrinfo; on false there is
    // nothing to release.
    return ::getaddrinfo(name.c_str(), nullptr, &hints, found) == 0 && *found != nullptr;
}

} // namespace

bool ResolveIPv4(const std::string& name, std::string& dotted)
{
    addrinfo* found = nullptr;
    if (!Lookup(name, AF_INET, &found))
        return false;
    // The text is copied out before the list is freed. Only the first entry counts; dotted keeps
    // its old value on every failure.
    const std::string address = NumericAddress(*found);
    ::freeaddrinfo(found);
    if (address.empty())
        return false;
    dotted = address;
    return true;
}

bool ResolveAddresses(const std::string& name, std::vector<std::string>& addresses)
{
    addrinfo* found = nullptr;
    if (!Lookup(name, AF_UNSPEC, &found))
        return false;
    // A failed lookup leaves the caller's list as it was; from here on the old contents are gone,
    // even if no entry proves usable.
    addresses.clear();
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const std::string address = NumericAddress(*entry);
        // The linear search drops repeated addresses while keeping the resolver's order, which
        // sorting would lose.
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return !addresses.empty();
}

AddressFamily FamilyOf(const std::string& address)
{
    return address.find(':') != std::string::npos ? AddressFamily::IPv6 : AddressFamily::IPv4;
}

int NativeFamily(bool bIPv6)
{
    return bIPv6 ? AF_INET6 : AF_INET;
}

bool MakeSocketAddress(const std::string& address, std::uint16_t port, sockaddr_storage& out, int& length)
{
    // Clears the fields not set below, such as the IPv6 flow label and scope, which would
    // otherwise hold leftover bytes.
    std::memset(&out, 0, sizeof out);
    if (FamilyOf(address) == AddressFamily::IPv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        // The length is that of the family's own structure, not of the larger sockaddr_storage. It
        // is set even when the text is then refused, so only the return value tells whether out is
        // usable.
        length = sizeof *v6;
        return ::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1;
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
    return ::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1;
}

} // namespace platform
