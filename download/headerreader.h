#pragma once

#include "platform/socket.h"

#include <string>

// Gathers the response header from as many reads of its connection as it takes, until the empty
// line that ends it; the body bytes of the last read stay behind the header.
class CHeaderReader
{
public:
    // The most header bytes taken, its empty line included.
    static constexpr int kLimit = 64 * 1024;
    // The largest single read, and so the most body bytes that can follow the header.
    static constexpr int kReadSize = 4096;

    enum class Status {
        Complete,   // the header has ended
        Closed,     // the server closed the connection before the end of the header
        Silent,     // a whole wait passed without a byte before the end of the header
        ReadFailed, // a read or a wait failed
        TooLong     // no end within kLimit bytes
    };

    // Reads until the header ends, waiting up to waitMs before each read after the first. Call
    // it when the socket is readable.
    Status Receive(platform::SocketHandle socket, int waitMs);

    // Every byte read so far.
    const std::string& Received() const { return m_received; }
    // The header text without the line end of its last line (Complete only).
    std::string Header() const;
    // The bytes after the header's empty line, at most kReadSize (Complete only).
    const char* Body() const { return m_received.data() + m_nBodyStart; }
    int BodySize() const { return static_cast<int>(m_received.size()) - m_nBodyStart; }

private:
    bool FoundEnd();

    std::string m_received;
    int m_nHeaderLength = -1;
    int m_nBodyStart = 0;
};
