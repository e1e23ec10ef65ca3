#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Blocking TCP sockets over IPv4 and IPv6, as the download client needs them.
namespace platform {

// A descriptor here, a SOCKET (an unsigned handle whose invalid value is all ones) on Windows.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// Start and end of the socket library (Winsock 2.2 on Windows; nothing to do on Linux).
bool StartSocketLibrary();
void EndSocketLibrary();

enum class AddressFamily { IPv4, IPv6 };

// A blocking stream socket of the family, or kInvalidSocket.
SocketHandle CreateTcpSocket(AddressFamily family = AddressFamily::IPv4);
void CloseSocket(SocketHandle socket);

// Looks the name up (dotted addresses included) and gives the first IPv4 address in dotted form.
// Safe to call from several threads at once.
bool ResolveIPv4(const std::string& name, std::string& dotted);

// Every IPv6 and IPv4 address of the name (address literals included), in numeric form ("::1",
// "10.0.0.5") and in the resolver's order of preference; false when there is none. Safe to
// call from several threads at once.
bool ResolveAddresses(const std::string& name, std::vector<std::string>& addresses);

// The family of a numeric address: IPv6 when it holds a colon.
AddressFamily FamilyOf(const std::string& address);

// Connects a socket of the address's family to the numeric address and port; false on failure
// (LastSocketError tells why).
bool Connect(SocketHandle socket, const std::string& address, std::uint16_t port);
inline bool ConnectIPv4(SocketHandle socket, const std::string& dotted, std::uint16_t port)
{
    return Connect(socket, dotted, port);
}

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
