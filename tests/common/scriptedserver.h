#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One step of what the scripted server does on a connection.
struct ServerStep
{
    enum class Kind { ReadRequest, Send, Pause, HoldOpen, Reset };
    Kind kind = Kind::Pause;
    QByteArray bytes;
    int nMs = 0;
};

// Reads until the blank line that ends a request, or until the peer closes.
ServerStep ReadRequest();
// One send call with exactly these bytes.
ServerStep Send(const QByteArray& bytes);
ServerStep Pause(int ms);
// Keeps the connection open, silent, until the peer closes it or ms have passed.
ServerStep HoldOpen(int ms);
// Resets the connection (the script ends there).
ServerStep Reset();
// Whether the peer sees a Reset step as a reset. Under Wine, where the Windows build's tests run,
// the abortive close arrives as an orderly one.
#ifdef _WIN32
constexpr bool kResetIsSeen = false;
#else
constexpr bool kResetIsSeen = true;
#endif

using ServerScript = std::vector<ServerStep>;

// One script per connection: read the request, then play that connection's answer.
std::vector<ServerScript> AnsweringEachRequest(const std::vector<ServerScript>& answers);

// An HTTP peer on 127.0.0.1 (a free port) that plays one script per accepted connection, in
// order, and closes each connection at the end of its script. When every script has been played
// it stops listening, so that later connects are refused.
class ScriptedServer
{
public:
    enum class Family { IPv4, IPv6 }; // listening on 127.0.0.1 or on ::1

    explicit ScriptedServer(std::vector<ServerScript> scripts, Family family = Family::IPv4);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool Listening() const { return m_bListening; }
    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by pathAndQuery.
    std::string Url(const std::string& pathAndQuery) const;

    // Bytes received on each connection accepted so far, in order.
    std::vector<QByteArray> Received() const;
    int Accepted() const;
    // True when the peer closed connection i while a HoldOpen step was waiting.
    bool PeerClosedWhileHeld(int connection) const;
    // Waits until every script has been played.
    bool WaitDone(int timeoutMs) const;

private:
    struct Connection
    {
        QByteArray received;
        bool bPeerClosedWhileHeld = false;
    };

    void Run();
    void Play(std::intptr_t& socket, const ServerScript& script, size_t index);
    void ReadUntilRequestEnd(std::intptr_t socket, size_t index);
    void Hold(std::intptr_t socket, int ms, size_t index);
    bool Stopping() const { return m_bStop.load(); }

    std::vector<ServerScript> m_scripts;
    std::intptr_t m_nListenSocket = -1; // owned by the server thread once it runs
    int m_nPort = 0;
    Family m_family = Family::IPv4;
    bool m_bListening = false;
    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};

// A port on 127.0.0.1 that refuses every connection for as long as the object lives: it is
// bound, so nothing else takes it, but nothing listens on it.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return m_nPort; }

private:
    std::intptr_t m_nSocket = -1;
    int m_nPort = 0;
};

} // namespace testsupport
