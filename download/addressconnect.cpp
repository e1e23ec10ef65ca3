/*
 * Tries a host's addresses in order until one connects, and stores the result in the connection.
 * ConnectFirst does the trying and collects the failures; ConnectAny replaces the connection's
 * socket and logs.
 */
#include "download/addressconnect.h"

#include "download/httpdownloader.h"

namespace addressconnect {

platform::SocketHandle ConnectFirst(const std::vector<std::string>& addresses, std::uint16_t port,
                                    std::string& tried, std::vector<std::string>& failed)
{
    for (const std::string& address : addresses) {
        // Set before the attempt, so it names the last address even when all fail. If A fails and
        // B connects, tried is B and failed holds A.
        tried = address;
        const platform::SocketHandle socket = platform::CreateTcpSocket(platform::FamilyOf(address));
        if (socket != platform::kInvalidSocket && platform::Connect(socket, address, port))
            return socket;
        platform::CloseSocket(socket);
        failed.push_back(address);
    }
    return platform::kInvalidSocket;
}

} // namespace addressconnect

bool CHTTPDownloader::ConnectAny(Connection& connection)
{
    // The old socket is closed first because the next assignment overwrites its handle.
    platform::CloseSocket(connection.socket);
    std::vector<std::string> failed;
    connection.socket = addressconnect::ConnectFirst(connection.addresses, static_cast<std::uint16_t>(connection.port),
                                                     connection.host, failed);
    if (connection.socket == platform::kInvalidSocket)
        return false;
    // Reached only after a success, so each failed address did have a next one.
    for (const std::string& address : failed)
        Log(3, "<debug>Connect server[-%s] fail, trying the next address.", address.c_str());
    return true;
}
