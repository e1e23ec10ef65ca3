#pragma once

#include "platform/socket.h"

#include <cstdint>
#include <string>
#include <vector>

// Connecting to a host of several addresses: IPv6 and IPv4 in the resolver's order.
namespace addressconnect {

// Connects to the first of the addresses that takes the connection, each tried on a socket of
// its own family (a socket whose connect failed is not reliably reusable, and a machine without
// IPv6 cannot make one of that family at all). The connected socket, or kInvalidSocket when
// none took it; tried is the address connected, or the last one tried, and failed gets every
// address that did not take it.
platform::SocketHandle ConnectFirst(const std::vector<std::string>& addresses, std::uint16_t port,
                                    std::string& tried, std::vector<std::string>& failed);

} // namespace addressconnect
