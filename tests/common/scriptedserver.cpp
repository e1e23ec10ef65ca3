#include "common/scriptedserver.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

namespace {

constexpr int kSliceMs = 10;
constexpr int kRequestReadLimitMs = 10000;

int BoundLoopbackSocket(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool WaitReadable(int fd, int ms)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0;
}

} // namespace

ServerStep ReadRequest()
{
    ServerStep step;
    step.kind = ServerStep::Kind::ReadRequest;
    return step;
}

ServerStep Send(const QByteArray& bytes)
{
    ServerStep step;
    step.kind = ServerStep::Kind::Send;
    step.bytes = bytes;
    return step;
}

ServerStep Pause(int ms)
{
    ServerStep step;
    step.kind = ServerStep::Kind::Pause;
    step.nMs = ms;
    return step;
}

ServerStep HoldOpen(int ms)
{
    ServerStep step;
    step.kind = ServerStep::Kind::HoldOpen;
    step.nMs = ms;
    return step;
}

ScriptedServer::ScriptedServer(std::vector<ServerScript> scripts) : m_scripts(std::move(scripts))
{
    m_nListenSocket = BoundLoopbackSocket(&m_nPort);
    if (m_nListenSocket >= 0 && ::listen(m_nListenSocket, 16) != 0) {
        ::close(m_nListenSocket);
        m_nListenSocket = -1;
    }
    m_bListening = m_nListenSocket >= 0;
    if (!m_bListening) {
        m_bDone = true;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_nListenSocket >= 0)
        ::close(m_nListenSocket);
}

std::string ScriptedServer::Url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + pathAndQuery;
}

std::vector<QByteArray> ScriptedServer::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<QByteArray> received;
    for (const Connection& connection : m_connections)
        received.push_back(connection.received);
    return received;
}

int ScriptedServer::Accepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

bool ScriptedServer::PeerClosedWhileHeld(int connection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection >= 0 && connection < static_cast<int>(m_connections.size()) &&
           m_connections[static_cast<size_t>(connection)].bPeerClosedWhileHeld;
}

bool ScriptedServer::WaitDone(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!m_bDone) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
    return true;
}

void ScriptedServer::Run()
{
    for (size_t index = 0; index < m_scripts.size() && !Stopping();) {
        if (!WaitReadable(m_nListenSocket, kSliceMs))
            continue;
        const int socket = ::accept4(m_nListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back();
        }
        Play(socket, m_scripts[index], index);
        ::close(socket);
        ++index;
    }
    // Every script played: later connects are refused.
    ::close(m_nListenSocket);
    m_nListenSocket = -1;
    m_bDone = true;
}

void ScriptedServer::Play(int socket, const ServerScript& script, size_t index)
{
    for (const ServerStep& step : script) {
        if (Stopping())
            return;
        switch (step.kind) {
        case ServerStep::Kind::ReadRequest:
            ReadUntilRequestEnd(socket, index);
            break;
        case ServerStep::Kind::Send:
            // A peer that has gone makes the send fail; the script goes on regardless.
            ::send(socket, step.bytes.constData(), static_cast<size_t>(step.bytes.size()), MSG_NOSIGNAL);
            break;
        case ServerStep::Kind::Pause:
            for (int waited = 0; waited < step.nMs && !Stopping(); waited += kSliceMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
            break;
        case ServerStep::Kind::HoldOpen:
            Hold(socket, step.nMs, index);
            break;
        }
    }
}

void ScriptedServer::ReadUntilRequestEnd(int socket, size_t index)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray received;
    while (!received.contains("\r\n\r\n") && !Stopping() && timer.elapsed() < kRequestReadLimitMs) {
        if (!WaitReadable(socket, kSliceMs))
            continue;
        char buffer[4096];
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<int>(count));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections[index].received = received;
    }
}

void ScriptedServer::Hold(int socket, int ms, size_t index)
{
    QElapsedTimer timer;
    timer.start();
    while (!Stopping() && timer.elapsed() < ms) {
        if (!WaitReadable(socket, kSliceMs))
            continue;
        char buffer[4096];
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (count <= 0) {
            m_connections[index].bPeerClosedWhileHeld = true;
            return;
        }
        m_connections[index].received.append(buffer, static_cast<int>(count));
    }
}

RefusingPort::RefusingPort()
{
    m_nSocket = BoundLoopbackSocket(&m_nPort);
}

RefusingPort::~RefusingPort()
{
    if (m_nSocket >= 0)
        ::close(m_nSocket);
}

} // namespace testsupport
