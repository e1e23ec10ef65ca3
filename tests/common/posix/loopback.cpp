/*
 * Provides the test servers' loopback sockets and background programs through POSIX calls and
 * QProcess. A server binds, learns its port, then calls Listen and Accept; the caller owns each
 * descriptor it gets and ends it with Close or Reset. HostProgram keeps its QProcess in State, out
 * of the header.
 */
#include "common/loopback.h"

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport::loopback {

Socket BoundSocket(int* pPort)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs the tests start; an inherited copy would
    // hold the port after Close.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    // sin_port stays 0, which lets bind choose a free port; getsockname then writes the chosen one
    // into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    *pPort = ntohs(address.sin_port);
    return fd;
}

Socket BoundSocket6(int* pPort)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    // IPV6_V6ONLY has to be set before bind.
    const int only = 1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    *pPort = ntohs(address.sin6_port);
    return fd;
}

bool Listen(Socket socket, int backlog)
{
    return ::listen(static_cast<int>(socket), backlog) == 0;
}

Socket Accept(Socket listener)
{
    // The accepted descriptor does not inherit close-on-exec from the listener, so the flag is
    // given again.
    const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0 ? fd : kNoSocket;
}

bool WaitReadable(Socket socket, int ms)
{
    pollfd entry{static_cast<int>(socket), POLLIN, 0};
    // Also true when the peer has closed or the socket has failed, since poll reports those as
    // well; the next Receive then returns 0 or -1. A timeout gives false.
    return ::poll(&entry, 1, ms) > 0;
}

int Send(Socket socket, const char* data, int size)
{
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the test
    // program. The result may be less than size.
    return static_cast<int>(::send(static_cast<int>(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL));
}

int Receive(Socket socket, char* buffer, int capacity)
{
    return static_cast<int>(::recv(static_cast<int>(socket), buffer, static_cast<size_t>(capacity), 0));
}

void Close(Socket socket)
{
    if (socket != kNoSocket)
        ::close(static_cast<int>(socket));
}

void Reset(Socket socket)
{
    if (socket == kNoSocket)
        return;
    // Lingering for zero seconds makes close drop unsent data and send RST, so the option must be
    // set before the close.
    linger abort{};
    abort.l_onoff = 1;
    abort.l_linger = 0;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(static_cast<int>(socket));
}

bool Accepts(int port)
{
    // Each probe is a real connection, which the server sees as a client that leaves without
    // sending anything.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool HostUserIsRoot()
{
    return ::geteuid() == 0;
}

QString HostPath(const QString& path)
{
    return path;
}

struct HostProgram::State
{
    QProcess process;
};

HostProgram::HostProgram() : m_pState(new State) {}

HostProgram::~HostProgram()
{
    // QProcess kills a program that is still running when it is destroyed, and waits for it to
    // end.
    delete m_pState;
}

bool HostProgram::Start(const QString& program, const QStringList& arguments, const QString& outputFile)
{
    // Error output joins standard output in the one file, and Append keeps what earlier starts
    // wrote. Both settings apply only to a later start.
    m_pState->process.setProcessChannelMode(QProcess::MergedChannels);
    m_pState->process.setStandardOutputFile(outputFile, QIODevice::Append);
    m_pState->process.start(program, arguments);
    return m_pState->process.waitForStarted(10000);
}

bool HostProgram::Running() const
{
    // QProcess notices the child's exit only in the event loop or in one of its wait calls, so a
    // caller polling this must let events run.
    return m_pState->process.state() == QProcess::Running;
}

// A signal reaches the program directly: SIGTERM, then SIGKILL.
void HostProgram::Stop(const QStringList&, int timeoutMs)
{
    QProcess& process = m_pState->process;
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
}

} // namespace testsupport::loopback
