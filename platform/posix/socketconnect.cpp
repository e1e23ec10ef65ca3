/*
 * Connects a socket within a time limit and sorts the result into an outcome. ConnectWithin makes
 * the descriptor non-blocking, starts the connect, lets WaitForConnect poll for its end and then
 * makes the descriptor blocking again. Between these steps the result is one int: 0 for connected,
 * a positive errno value for a failure, -1 for time run out.
 */
#include "platform/socketconnect.h"

#include "platform/socketaddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

namespace {

ConnectOutcome Classify(int error)
{
    switch (error) {
    case 0:
        return ConnectOutcome::Connected;
    case ECONNREFUSED:
        return ConnectOutcome::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return ConnectOutcome::Unreachable;
    case ETIMEDOUT:
        return ConnectOutcome::TimedOut;
    default:
        return ConnectOutcome::Failed;
    }
}

bool SetBlocking(int fd, bool bBlocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    // The other status flags are carried over, since F_SETFL replaces them all together.
    return ::fcntl(fd, F_SETFL, bBlocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Waits for the pending connect to end; the error it ended with, or -1 when the time ran out.
int WaitForConnect(int fd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps signals from extending the wait: with 500 ms and an interruption
    // after 200, the next poll gets at most 300.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // This also keeps a negative value from poll, which would take it as no limit.
        if (left <= 0)
            return -1;
        pollfd entry{};
        entry.fd = fd;
        entry.events = POLLOUT;
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return -1;
        // Writable only means that the connect has ended; SO_ERROR tells whether it succeeded,
        // with 0 for success.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error;
    }
}

} // namespace

ConnectOutcome ConnectWithin(SocketHandle socket, const std::string& address, std::uint16_t port, int timeoutMs,
                             int* pError)
{
    *pError = 0;
    sockaddr_storage native{};
    int length = 0;
    if (!MakeSocketAddress(address, port, native, length)) {
        *pError = EINVAL;
        return ConnectOutcome::Failed;
    }
    const int fd = static_cast<int>(socket);
    if (!SetBlocking(fd, false)) {
        *pError = errno;
        return ConnectOutcome::Failed;
    }
    int error = 0;
    // A connect that succeeds at once skips the wait and leaves error at 0.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&native), static_cast<socklen_t>(length)) != 0)
        error = errno == EINPROGRESS ? WaitForConnect(fd, timeoutMs) : errno;
    // Blocking mode is restored after a failure or timeout too. A failure to restore it counts
    // only if the connect succeeded, so that it does not hide the earlier error.
    if (!SetBlocking(fd, true) && error == 0)
        error = errno;
    // -1 is no errno value, so *pError stays 0 here; a timeout reported by the kernel arrives as
    // ETIMEDOUT and is passed on.
    if (error < 0)
        return ConnectOutcome::TimedOut;
    *pError = error;
    return Classify(error);
}

} // namespace platform

namespace platform {

bool IsConnectionReset(int error)
{
    return error == ECONNRESET || error == EPIPE;
}

} // namespace platform
