#pragma once

// Socket addresses for the socket implementations of both systems (not for other callers).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>
#include <string>

namespace platform {

// The socket address of a numeric IPv6 or IPv4 address and a port; false for text that is
// neither.
bool MakeSocketAddress(const std::string& address, std::uint16_t port, sockaddr_storage& out, int& length);

// The socket library's constant of the family.
int NativeFamily(bool bIPv6);

} // namespace platform
