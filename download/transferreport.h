#pragma once

#include <string>

// Why a download did not complete, as far as the client could tell.
enum class DownloadFailure {
    None,
    BadUrl,
    NameNotFound,
    Refused,
    Unreachable,
    ConnectTimedOut, // no answer to the connect within its deadline
    ConnectFailed,   // any other connect or socket error
    SendFailed,
    NoResponse,  // nothing came within the wait for the first byte
    Reset,       // the peer reset the connection
    ReadFailed,  // any other receive error
    ClosedEarly, // the peer closed the connection before the end of the body
    Silent,      // no data for the whole wait
    TooSlow,     // under the low-speed limit for a whole window
    HttpStatus,  // a status the client cannot use
    BadResponse, // a header or chunk framing the client cannot read
    FileFailed   // the target could not be opened or written
};

// What one Download call saw: the failure, the body bytes and validators for a later resume.
struct TransferReport
{
    DownloadFailure failure = DownloadFailure::None;
    int nStatus = 0;
    long long nBodyBytes = 0;  // in the file at the end of the call
    long long nExpected = -1;  // the file's length when the response gave it
    int nSilentSeconds = 0;    // for Silent
    int nLowSpeedBytesPerSecond = 0; // for TooSlow
    int nLowSpeedSeconds = 0;
    int nError = 0;            // the system's error code, where there was one
    // The If-Range validator the response gave (a strong ETag or the Last-Modified date).
    std::string validator;
    // The response continued the partial file (206 with the asked-for range).
    bool bContinued = false;

    // A reset, a close before the end or a time-out (of the connect or the response): the same
    // request may well succeed later.
    bool Transient() const;
    // The target no longer holds the start of the file: an answer the client cannot use was
    // written into it, or writing failed.
    bool BrokeTheFile() const;
};

// "connection reset after 5000 of 10000 bytes", "no data for 30 s after 0 of 10000 bytes", ...
std::string DescribeFailure(const TransferReport& report);
