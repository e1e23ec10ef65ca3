/*
 * Plays canned answers to an HTTP client over a loopback socket, one connection at a time, on a
 * thread of its own. The constructor binds and listens before it starts the thread, so clients can
 * connect as soon as Listening() is true. Run accepts a connection for each script and hands it to
 * Play, which carries out the steps. The mutex guards m_connections, which the thread fills while
 * the test reads it; the stop and done flags are atomics. Waits are cut into slices of kSliceMs so
 * that the destructor's stop request is noticed soon.
 */
#include "common/scriptedserver.h"

#include "common/loopback.h"

#include <QElapsedTimer>

#include <chrono>

namespace testsupport {

namespace {

constexpr int kSliceMs = 10;
constexpr int kRequestReadLimitMs = 10000;

using loopback::WaitReadable;

} // namespace

ServerStep ReadRequest()
{
    ServerStep step;
    step.kind = ServerStep::Kind::ReadRequest;
    return step;
}

std::vector<ServerScript> AnsweringEachRequest(const std::vector<ServerScript>& answers)
{
    std::vector<ServerScript> scripts;
    for (const ServerScript& answer : answers) {
        // The braces make a script of one step, so an answer {Send(a), Pause(5)} becomes
        // {ReadRequest, Send(a), Pause(5)}.
        ServerScript script{ReadRequest()};
        script.insert(script.end(), answer.begin(), answer.end());
        scripts.push_back(script);
    }
    return scripts;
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

ServerStep Reset()
{
    ServerStep step;
    step.kind = ServerStep::Kind::Reset;
    return step;
}

ScriptedServer::ScriptedServer(std::vector<ServerScript> scripts, Family family)
    : m_scripts(std::move(scripts)), m_family(family)
{
    m_nListenSocket = family == Family::IPv6 ? loopback::BoundSocket6(&m_nPort) : loopback::BoundSocket(&m_nPort);
    if (m_nListenSocket != loopback::kNoSocket && !loopback::Listen(m_nListenSocket, 16)) {
        loopback::Close(m_nListenSocket);
        m_nListenSocket = loopback::kNoSocket;
    }
    m_bListening = m_nListenSocket != loopback::kNoSocket;
    if (!m_bListening) {
        // No thread will run, so WaitDone must not wait for one: it returns true at once, and
        // Listening() tells the failure apart.
        m_bDone = true;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    m_bStop = true;
    // The join comes before the close because Run uses and resets m_nListenSocket without the
    // mutex.
    if (m_thread.joinable())
        m_thread.join();
    loopback::Close(m_nListenSocket);
}

std::string ScriptedServer::Url(const std::string& pathAndQuery) const
{
    const std::string host = m_family == Family::IPv6 ? "[::1]" : "127.0.0.1";
    return "http://" + host + ":" + std::to_string(m_nPort) + pathAndQuery;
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
    // An index that is negative or not yet accepted gives false instead of reading outside the
    // vector.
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
    // The index moves on only after a connection has been played, so an empty slice or a failed
    // accept leaves the same script waiting for the next client.
    for (size_t index = 0; index < m_scripts.size() && !Stopping();) {
        if (!WaitReadable(m_nListenSocket, kSliceMs))
            continue;
        loopback::Socket socket = loopback::Accept(m_nListenSocket);
        if (socket == loopback::kNoSocket)
            continue;
        {
            // The record is added before Play so that m_connections[index] exists for its steps.
            // The lock ends here because those steps take the same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back();
        }
        Play(socket, m_scripts[index], index);
        loopback::Close(socket);
        ++index;
    }
    // Every script played: later connects are refused.
    loopback::Close(m_nListenSocket);
    m_nListenSocket = loopback::kNoSocket;
    // Set after the listening socket is closed, so a test that saw WaitDone succeed can count on
    // refused connects. A stop request also ends up here with scripts left over.
    m_bDone = true;
}

void ScriptedServer::Play(loopback::Socket& socket, const ServerScript& script, size_t index)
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
            loopback::Send(socket, step.bytes.constData(), step.bytes.size());
            break;
        case ServerStep::Kind::Pause:
            // Sleeps whole slices, so 25 ms becomes three of 10 ms.
            for (int waited = 0; waited < step.nMs && !Stopping(); waited += kSliceMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
            break;
        case ServerStep::Kind::HoldOpen:
            Hold(socket, step.nMs, index);
            break;
        case ServerStep::Kind::Reset:
            loopback::Reset(socket);
            // The socket is a reference to Run's variable: clearing it keeps Run from closing the
            // old handle value a second time.
            socket = loopback::kNoSocket;
            return;
        }
    }
}

void ScriptedServer::ReadUntilRequestEnd(loopback::Socket socket, size_t index)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray received;
    // Searching all bytes so far finds a blank line split between two reads. Body bytes that
    // arrive in the same read are kept, but the step does not wait for more of them.
    while (!received.contains("\r\n\r\n") && !Stopping() && timer.elapsed() < kRequestReadLimitMs) {
        if (!WaitReadable(socket, kSliceMs))
            continue;
        char buffer[4096];
        const int count = loopback::Receive(socket, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<int>(count));
        // Stored after each read, so Received() shows an unfinished request too. The lock is
        // released at the end of the pass, before the next wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections[index].received = received;
    }
}

void ScriptedServer::Hold(loopback::Socket socket, int ms, size_t index)
{
    QElapsedTimer timer;
    timer.start();
    while (!Stopping() && timer.elapsed() < ms) {
        if (!WaitReadable(socket, kSliceMs))
            continue;
        char buffer[4096];
        const int count = loopback::Receive(socket, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(m_mutex);
        // A receive error counts as a close, like an orderly end. If the time runs out first, the
        // flag stays false.
        if (count <= 0) {
            m_connections[index].bPeerClosedWhileHeld = true;
            return;
        }
        m_connections[index].received.append(buffer, static_cast<int>(count));
    }
}

RefusingPort::RefusingPort()
{
    m_nSocket = loopback::BoundSocket(&m_nPort);
}

RefusingPort::~RefusingPort()
{
    loopback::Close(m_nSocket);
}

} // namespace testsupport
