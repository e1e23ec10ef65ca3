#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// What the test servers need of the machine: sockets on 127.0.0.1, and programs of the build
// machine (nginx). The Linux build uses POSIX sockets and QProcess; the Windows build, run under
// Wine, uses Winsock and starts nginx as the Unix program it is.
namespace testsupport::loopback {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// A stream socket bound to 127.0.0.1 on a free port (*pPort), not yet listening; kNoSocket on
// failure.
Socket BoundSocket(int* pPort);
// The same on ::1 (IPv6 only).
Socket BoundSocket6(int* pPort);
bool Listen(Socket socket, int backlog);
Socket Accept(Socket listener);
bool WaitReadable(Socket socket, int ms);
// One send; a peer that has gone makes it fail, without a signal.
int Send(Socket socket, const char* data, int size);
int Receive(Socket socket, char* buffer, int capacity);
void Close(Socket socket);
// Closes with a reset (RST) instead of the orderly end, as a broken link or a crashed peer does.
void Reset(Socket socket);
// Whether something accepts connections on 127.0.0.1:port.
bool Accepts(int port);

// Whether programs of the build machine started from here run as root (assumed under Wine, which
// does not tell; a program of another user then ignores what is meant for root).
bool HostUserIsRoot();

// A path of this program's file system as the build machine's programs spell it.
QString HostPath(const QString& path);

// A program of the build machine run in the background (nginx in the foreground mode).
class HostProgram
{
public:
    HostProgram();
    ~HostProgram();
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // Starts program with arguments, its output appended to outputFile.
    bool Start(const QString& program, const QStringList& arguments, const QString& outputFile);
    // False once it is known to have ended.
    bool Running() const;
    // Ends it: stopCommand (program and arguments) asks it to end where it cannot be signalled
    // directly; the wait is at most timeoutMs.
    void Stop(const QStringList& stopCommand, int timeoutMs);

private:
    struct State;
    State* m_pState;
};

} // namespace testsupport::loopback
