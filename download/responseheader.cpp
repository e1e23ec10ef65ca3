// The response header of both transfers, read across as many reads as it takes.
#include "download/headerreader.h"
#include "download/httpdownloader.h"

// Waits for the header through the caller's reader and turns its status into a result: true for a
// complete header, false with a log line for the other outcomes. What was received stays in the
// reader.
bool CHTTPDownloader::ReceiveHeader(platform::SocketHandle socket, CHeaderReader& reader)
{
    const CHeaderReader::Status status = reader.Receive(socket, m_timings.nWaitMs);
    // The log formats below print the size with %d, hence the int.
    const int size = static_cast<int>(reader.Received().size());
    switch (status) {
    case CHeaderReader::Status::Complete:
        return true;
    case CHeaderReader::Status::Closed:
        Note(DownloadFailure::ClosedEarly);
        Log(1, "<error> The server closed the connection inside the response header, after %d bytes.", size);
        break;
    case CHeaderReader::Status::Silent:
        // Whole seconds for the failure text: a wait of 30000 ms is reported as 30, one of 1500 ms
        // as 1.
        m_report.nSilentSeconds = m_timings.nWaitMs / 1000;
        Note(DownloadFailure::Silent);
        Log(1, "<error> No end of the response header in the %d bytes received before the wait ended.", size);
        break;
    case CHeaderReader::Status::ReadFailed:
        NoteReceiveFailure();
        Log(1, "<error>Read socket error.");
        break;
    case CHeaderReader::Status::TooLong:
        Log(1, "<error> The response header is longer than %d bytes.", CHeaderReader::kLimit);
        break;
    }
    return false;
}
