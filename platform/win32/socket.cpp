/*
 * Wraps blocking Winsock TCP calls for callers that know only SocketHandle. StartSocketLibrary has
 * to succeed before the other calls, and EndSocketLibrary balances it. Failures come back as
 * false, kInvalidSocket or -1, with the Winsock code kept for LastSocketError on the same thread.
 */
#include "platform/socket.h"
#include "platform/socketaddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

namespace {

// Kept per thread and set only by the failing calls below, so that writing a log line in
// between does not overwrite it.
thread_local int t_nLastError = 0;

int Remember(int result)
{
    if (result == SOCKET_ERROR)
        t_nLastError = ::WSAGetLastError();
    return result;
}

SOCKET Native(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

} // namespace

bool StartSocketLibrary()
{
    WSADATA data{};
    const int error = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (error != 0) {
        t_nLastError = error;
        return false;
    }
    // WSAStartup can succeed with an older version than the one asked for; that success counts as
    // a start, so it is undone before failing.
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        ::WSACleanup();
        t_nLastError = WSAVERNOTSUPPORTED;
        return false;
    }
    return true;
}

void EndSocketLibrary()
{
    ::WSACleanup();
}

SocketHandle CreateTcpSocket(AddressFamily family)
{
    // Without WSA_FLAG_NO_HANDLE_INHERIT, a program started with inherited handles would hold the
    // connection open after this process closes it.
    const SOCKET socket =
        ::WSASocketW(NativeFamily(family == AddressFamily::IPv6), SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        t_nLastError = ::WSAGetLastError();
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(socket);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kInvalidSocket)
        ::closesocket(Native(socket));
}

bool Connect(SocketHandle socket, const std::string& address, std::uint16_t port)
{
    sockaddr_storage native{};
    int length = 0;
    if (!MakeSocketAddress(address, port, native, length)) {
        t_nLastError = WSAEINVAL;
        return false;
    }
    return Remember(::connect(Native(socket), reinterpret_cast<const sockaddr*>(&native), length)) == 0;
}

// Windows raises no signal for a peer that has gone; the call just fails.
int SendBytes(SocketHandle socket, const char* data, int size)
{
    // The result may be less than size; the caller sends the rest.
    const int sent = Remember(::send(Native(socket), data, size, 0));
    return sent == SOCKET_ERROR ? -1 : sent;
}

int WaitReadable(SocketHandle socket, int timeoutMs)
{
    WSAPOLLFD entry{};
    entry.fd = Native(socket);
    entry.events = POLLRDNORM;
    // One entry, so the result is 1 when there is data, an end or an error to pick up, and 0 when
    // the time ran out.
    const int ready = Remember(::WSAPoll(&entry, 1, timeoutMs));
    return ready == SOCKET_ERROR ? -1 : ready;
}

int ReceiveBytes(SocketHandle socket, char* buffer, int capacity)
{
    // 0 means the peer has closed its side in order, not an error.
    const int received = Remember(::recv(Native(socket), buffer, capacity, 0));
    return received == SOCKET_ERROR ? -1 : received;
}

int LastSocketError()
{
    // Success does not clear the value, so it means something only right after a failed call.
    return t_nLastError;
}

} // namespace platform
