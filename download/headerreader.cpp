/*
 * Appends each read to one buffer and searches the whole buffer again for the header's end, so an
 * empty line split between two reads is still found.
 */
#include "download/headerreader.h"

#include "download/httpheader.h"

CHeaderReader::Status CHeaderReader::Receive(platform::SocketHandle socket, int waitMs)
{
    for (;;) {
        char buffer[kReadSize];
        const int count = platform::ReceiveBytes(socket, buffer, kReadSize);
        if (count < 0)
            return Status::ReadFailed;
        if (count == 0)
            return Status::Closed;
        m_received.append(buffer, static_cast<size_t>(count));
        if (FoundEnd())
            return Status::Complete;
        // Checked after the search, because the last read can carry body bytes past kLimit: with
        // 69000 bytes held, a body starting at 65536 is accepted, one starting at 65537 is
        // TooLong.
        if (m_received.size() >= static_cast<size_t>(kLimit))
            return Status::TooLong;
        const int ready = platform::WaitReadable(socket, waitMs);
        if (ready < 0)
            return Status::ReadFailed;
        if (ready == 0)
            return Status::Silent;
    }
}

std::string CHeaderReader::Header() const
{
    // The length stays -1 until an end is found; a call before that gets an empty string.
    return m_nHeaderLength >= 0 ? m_received.substr(0, static_cast<size_t>(m_nHeaderLength)) : std::string();
}

// True when the bytes so far hold the whole header within the limit.
bool CHeaderReader::FoundEnd()
{
    int bodyStart = 0;
    const int headerLength =
        httpheader::FindHeaderEnd(m_received.data(), static_cast<int>(m_received.size()), &bodyStart);
    if (headerLength >= 0 && bodyStart <= kLimit) {
        m_nHeaderLength = headerLength;
        m_nBodyStart = bodyStart;
        return true;
    }
    return false;
}
