#pragma once

#include <cstdint>
#include <string>

// Blocking IPv4 TCP sockets, as the download client needs them.
namespace platform {

// A descriptor here, a SOCKET (an unsigned handle whose invalid value is all ones) on Windows.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// Start and end of the socket library (Winsock 2.2 on Windows; nothing to do on Linux).
bool StartSocketLibrary();
void EndSocketLibrary();

// A blocking IPv4 stream socket, or kInvalidSocket.
SocketHandle CreateTcpSocket();
void CloseSocket(SocketHandle socket);

// Looks the name up (dotted addresses included) and gives the first IPv4 address in dotted form.
// Safe to call from several threads at once.
bool ResolveIPv4(const std::string& name, std::string& dotted);

// Connects to the dotted address and port; false on failure (LastSocketError tells why).
bool ConnectIPv4(SocketHandle socket, const std::string& dotted, std::uint16_t port);

// One send call. The count sent, or -1 on failure. A peer that has gone raises no signal.
int SendBytes(SocketHandle socket, const char* data, int size);

// Waits until the socket is readable: above 0 readable, 0 timed out, below 0 the wait failed.
int WaitReadable(SocketHandle socket, int timeoutMs);

// One receive call: the count read, 0 when the peer closed the connection, -1 on failure.
int ReceiveBytes(SocketHandle socket, char* buffer, int capacity);

// The error code (errno, or WSAGetLastError on Windows) of the socket call above that failed last
// on the calling thread.
int LastSocketError();

} // namespace platform
