/*
 * Creates and drives loopback TCP sockets through Winsock and runs host programs through Wine for
 * tests. A socket begins in BoundSocket or BoundSocket6, which bind it to a port picked by the
 * system and report that port; Listen opens it to clients, Accept, WaitReadable, Send and Receive
 * carry the traffic, and Close or Reset ends it. The functions that create a socket start Winsock
 * first, so the others rely on a socket that came from one of them. HostProgram keeps no handle on
 * what it launches: its state is just what Start and Stop have recorded.
 */
#include "common/loopback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

namespace testsupport::loopback {

namespace {

// Winsock for the whole test program, started on first use.
void EnsureWinsock()
{
    // The function-local static runs WSAStartup once, even when several threads arrive together. A
    // failed startup is not reported here; the ::socket call that follows fails and its caller
    // returns the failure value.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

SOCKET Native(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

// sockaddr_in holds port and address in network byte order, hence htons and htonl.
sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The command line of a program and its arguments, quoted as the C runtime splits it.
std::wstring CommandLine(const QStringList& parts)
{
    std::wstring line;
    for (const QString& part : parts) {
        if (!line.empty())
            line += L' ';
        // Quoting each part keeps blanks inside it and lets an empty argument arrive as one: the
        // parts a b and c"d become "a b" "c\"d". The copy is needed because replace changes the
        // string it is called on.
        line += L'"' + QString(part).replace(QLatin1Char('"'), QLatin1String("\\\"")).toStdWString() + L'"';
    }
    return line;
}

// Wine runs a Unix program given by its path on drive Z:, but hands back no handle to follow it.
bool Launch(const QStringList& command)
{
    QStringList parts = command;
    parts[0] = QDir::toNativeSeparators(QStringLiteral("Z:") + parts.at(0));
    std::wstring line = CommandLine(parts);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. With no application name given, the first quoted part names the program.
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    // A successful launch can still leave these handles null, so each is tested before it is
    // closed.
    if (started.hThread != nullptr)
        ::CloseHandle(started.hThread);
    if (started.hProcess != nullptr)
        ::CloseHandle(started.hProcess);
    return true;
}

} // namespace

// Returns a socket that is bound but does not listen yet, so connections are refused until Listen
// is called. The port is written on success alone; after kNoSocket the caller's variable is
// unchanged.
Socket BoundSocket(int* pPort)
{
    EnsureWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_in address = LoopbackAddress(0);
    int length = sizeof address;
    // Binding to port 0 makes the system choose a free port, and getsockname then overwrites
    // address with the real one.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(socket);
        return kNoSocket;
    }
    *pPort = ntohs(address.sin_port);
    return static_cast<Socket>(socket);
}

Socket BoundSocket6(int* pPort)
{
    EnsureWinsock();
    const SOCKET socket = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    const DWORD only = 1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    int length = sizeof address;
    // IPV6_V6ONLY has to be set before bind; afterwards it can no longer be changed. The
    // short-circuit stops at the first call that fails, and the socket is closed once.
    if (::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only) != 0 ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(socket);
        return kNoSocket;
    }
    *pPort = ntohs(address.sin6_port);
    return static_cast<Socket>(socket);
}

bool Listen(Socket socket, int backlog)
{
    return ::listen(Native(socket), backlog) == 0;
}

Socket Accept(Socket listener)
{
    const SOCKET socket = ::accept(Native(listener), nullptr, nullptr);
    return socket != INVALID_SOCKET ? static_cast<Socket>(socket) : kNoSocket;
}

bool WaitReadable(Socket socket, int ms)
{
    WSAPOLLFD entry{};
    entry.fd = Native(socket);
    entry.events = POLLRDNORM;
    // A hang-up or an error also counts as readable, so true means that Receive will not block,
    // not that data is there. A timeout and a failed poll both give false.
    return ::WSAPoll(&entry, 1, ms) > 0;
}

// In pieces, each once the socket takes more: a peer that has closed makes the wait report an
// error, where one blocking send of megabytes could wait on it under Wine for good.
int Send(Socket socket, const char* data, int size)
{
    constexpr int kPiece = 64 * 1024;
    int sent = 0;
    while (sent < size) {
        WSAPOLLFD entry{};
        entry.fd = Native(socket);
        entry.events = POLLWRNORM;
        // The poll wakes every 100 ms and goes round again when the socket takes nothing yet;
        // there is no limit on the total time.
        const int ready = ::WSAPoll(&entry, 1, 100);
        // A broken connection yields the count sent so far, and -1 just when nothing went out, so
        // a caller must compare the result with size.
        if (ready < 0 || (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return sent > 0 ? sent : -1;
        if (ready == 0)
            continue;
        // If each piece is taken whole, 150000 bytes go out as 65536, 65536 and 18928. A shorter
        // count is fine, since the next round starts at data + sent.
        const int count = ::send(Native(socket), data + sent, qMin(kPiece, size - sent), 0);
        if (count == SOCKET_ERROR)
            return sent > 0 ? sent : -1;
        sent += count;
    }
    return sent;
}

// Gives 0 once the peer has closed in order and a negative value on an error.
int Receive(Socket socket, char* buffer, int capacity)
{
    return ::recv(Native(socket), buffer, capacity, 0);
}

void Close(Socket socket)
{
    if (socket != kNoSocket)
        ::closesocket(Native(socket));
}

void Reset(Socket socket)
{
    if (socket == kNoSocket)
        return;
    // Lingering switched on with a time of zero makes closesocket drop unsent data and reset the
    // connection, where Close would end it in order.
    linger abort{};
    abort.l_onoff = 1;
    abort.l_linger = 0;
    ::setsockopt(Native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ::closesocket(Native(socket));
}

// Probes with a real connection that is closed at once, so the listener sees one client that sends
// nothing.
bool Accepts(int port)
{
    EnsureWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return false;
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(socket);
    return connected;
}

bool HostUserIsRoot()
{
    return true;
}

// Wine's own export names the Unix file behind a Windows path.
QString HostPath(const QString& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up once and kept. On plain Windows kernel32 has no such export, and paths come back
    // unchanged.
    static const auto unixName =
        reinterpret_cast<UnixName>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (unixName == nullptr)
        return path;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char* name = unixName(native.c_str());
    if (name == nullptr)
        return path;
    // The name is copied before its buffer goes back to the process heap.
    const QString host = QString::fromUtf8(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return host;
}

struct HostProgram::State
{
    bool bStarted = false;
    bool bStopped = false;
};

HostProgram::HostProgram() : m_pState(new State) {}

HostProgram::~HostProgram()
{
    delete m_pState;
}

// The program's output goes where Wine's goes; nginx writes its own logs anyway.
bool HostProgram::Start(const QString& program, const QStringList& arguments, const QString&)
{
    m_pState->bStarted = Launch(QStringList{program} + arguments);
    return m_pState->bStarted;
}

bool HostProgram::Running() const
{
    // Worked out from the two flags alone, so a program that ended by itself counts as running
    // until Stop is called.
    return m_pState->bStarted && !m_pState->bStopped;
}

// No signal reaches a Unix program from here: the stop command asks it to end.
void HostProgram::Stop(const QStringList& stopCommand, int timeoutMs)
{
    if (!Running())
        return;
    // Set before the stop command is launched, so a second Stop does nothing even if that launch
    // fails.
    m_pState->bStopped = true;
    if (stopCommand.isEmpty() || !Launch(stopCommand))
        return;
    // With no handle to wait on, this is a plain pause of at most 300 ms: a timeout of 5000 waits
    // 300, one of 100 waits 100.
    QThread::msleep(static_cast<unsigned long>(qMin(timeoutMs, 300)));
}

} // namespace testsupport::loopback
