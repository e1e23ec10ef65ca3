#pragma once

#include "platform/socket.h"

#include <cstdint>
#include <string>

// A connect that gives up after a time of its own instead of the system's (which can take
// minutes on a route that drops everything).
namespace platform {

enum class ConnectOutcome {
    Connected,
    Refused,     // nothing listens there (the peer reset the attempt)
    Unreachable, // no route to the network or the host
    TimedOut,    // no answer within the time, or the system gave up waiting
    Failed       // any other error
};

// Connects a socket made by CreateTcpSocket for the address's family to the numeric address and
// port, waiting at most timeoutMs. The socket is blocking again afterwards. *pError gets the
// system's error code of a failure (0 for the time-out of this call).
ConnectOutcome ConnectWithin(SocketHandle socket, const std::string& address, std::uint16_t port, int timeoutMs,
                             int* pError);

} // namespace platform

namespace platform {

// True for the error of a receive or send on a connection the peer reset.
bool IsConnectionReset(int error);

} // namespace platform
