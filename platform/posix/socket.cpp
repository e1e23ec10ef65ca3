/*
 * Wraps TCP sockets in blocking mode over the POSIX calls. A handle comes from CreateTcpSocket,
 * goes through Connect, serves SendBytes, WaitReadable and ReceiveBytes, and ends in CloseSocket.
 * Failures of creating, connecting and transferring leave their error in a per-thread variable,
 * which LastSocketError reads.
 */
#include "platform/socket.h"
#include "platform/socketaddress.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The last socket error is kept per thread and set only by the failing calls below, so that
// writing a log line in between does not overwrite it.
thread_local int t_nLastError = 0;

template <typename Result>
Result Remember(Result result)
{
    // errno means something only after a failure, so a success leaves the earlier error in place.
    if (result < 0)
        t_nLastError = errno;
    return result;
}

} // namespace

bool StartSocketLibrary()
{
    return true;
}

void EndSocketLibrary() {}

SocketHandle CreateTcpSocket(AddressFamily family)
{
    const int fd = Remember(::socket(NativeFamily(family == AddressFamily::IPv6), SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd >= 0 ? fd : kInvalidSocket;
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kInvalidSocket)
        ::close(socket);
}

bool Connect(SocketHandle socket, const std::string& address, std::uint16_t port)
{
    sockaddr_storage native{};
    int length = 0;
    if (!MakeSocketAddress(address, port, native, length)) {
        // No system call has failed at this point, so the error is set by hand.
        t_nLastError = EINVAL;
        return false;
    }
    return Remember(::connect(socket, reinterpret_cast<const sockaddr*>(&native), static_cast<socklen_t>(length))) == 0;
}

int SendBytes(SocketHandle socket, const char* data, int size)
{
    ssize_t sent;
    // A signal may interrupt the call before any byte is taken. MSG_NOSIGNAL makes a closed
    // connection show up as EPIPE instead of a SIGPIPE that would end the process.
    do
        sent = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    Remember(sent);
    // The count can be smaller than size; the caller has to send the rest.
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int WaitReadable(SocketHandle socket, int timeoutMs)
{
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLIN;
    int ready;
    do
        ready = ::poll(&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // 1 when there is data, an end of stream or a socket error to collect, 0 when the time ran
    // out, -1 on failure.
    return Remember(ready);
}

int ReceiveBytes(SocketHandle socket, char* buffer, int capacity)
{
    ssize_t received;
    do
        received = ::recv(socket, buffer, static_cast<size_t>(capacity), 0);
    while (received < 0 && errno == EINTR);
    Remember(received);
    // With a capacity above 0, a result of 0 means that the peer has closed its sending side.
    return received < 0 ? -1 : static_cast<int>(received);
}

int LastSocketError()
{
    return t_nLastError;
}

} // namespace platform
