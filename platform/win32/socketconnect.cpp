/*
 * Connects a TCP socket with a time limit, which a blocking connect does not offer. The socket is
 * made non-blocking, the connect is started and waited for with select, and blocking mode is then
 * restored. The final Winsock error is sorted into a ConnectOutcome. The socket stays the caller's
 * to close in every outcome.
 */
#include "platform/socketconnect.h"

#include "platform/socketaddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

namespace {

ConnectOutcome Classify(int error)
{
    switch (error) {
    case 0:
        return ConnectOutcome::Connected;
    case WSAECONNREFUSED:
        return ConnectOutcome::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
        return ConnectOutcome::Unreachable;
    case WSAETIMEDOUT:
        return ConnectOutcome::TimedOut;
    default:
        return ConnectOutcome::Failed;
    }
}

bool SetBlocking(SOCKET socket, bool bBlocking)
{
    u_long nonBlocking = bBlocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// Waits for the pending connect to end; the error it ended with, or -1 when the time ran out.
// select, not WSAPoll: WSAPoll does not report a failed connect on every Windows version.
int WaitForConnect(SOCKET socket, int timeoutMs)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval wait{};
    wait.tv_sec = timeoutMs / 1000;
    // The rest is in microseconds: 2500 ms becomes 2 s and 500000.
    wait.tv_usec = (timeoutMs % 1000) * 1000;
    // Winsock ignores the first argument. A finished connect shows in the writable set, a failed
    // one in the exception set.
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR)
        return ::WSAGetLastError();
    if (ready == 0)
        return -1;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return ::WSAGetLastError();
    // A failure without a stored error must not pass as 0, which Classify would turn into
    // Connected.
    if (error == 0 && FD_ISSET(socket, &failed))
        return WSAECONNREFUSED;
    return error;
}

} // namespace

ConnectOutcome ConnectWithin(SocketHandle socket, const std::string& address, std::uint16_t port, int timeoutMs,
                             int* pError)
{
    *pError = 0;
    sockaddr_storage peer{};
    int length = 0;
    if (!MakeSocketAddress(address, port, peer, length)) {
        *pError = WSAEINVAL;
        return ConnectOutcome::Failed;
    }
    const SOCKET native = static_cast<SOCKET>(socket);
    if (!SetBlocking(native, false)) {
        *pError = ::WSAGetLastError();
        return ConnectOutcome::Failed;
    }
    int error = 0;
    if (::connect(native, reinterpret_cast<const sockaddr*>(&peer), length) == SOCKET_ERROR) {
        const int started = ::WSAGetLastError();
        // WSAEWOULDBLOCK only says that the connect is under way; any other error is already
        // final.
        error = started == WSAEWOULDBLOCK ? WaitForConnect(native, timeoutMs) : started;
    }
    // Blocking mode is restored after a failed or timed-out connect too, but an error here never
    // hides the earlier one.
    if (!SetBlocking(native, true) && error == 0)
        error = ::WSAGetLastError();
    // Here *pError stays 0; when the system's own limit ends the connect, the outcome is also
    // TimedOut but *pError is WSAETIMEDOUT.
    if (error < 0)
        return ConnectOutcome::TimedOut;
    *pError = error;
    return Classify(error);
}

} // namespace platform

namespace platform {

bool IsConnectionReset(int error)
{
    return error == WSAECONNRESET || error == WSAECONNABORTED;
}

} // namespace platform
