/*
 * Sorts download failures and puts them into words. Transient names those worth another try,
 * BrokeTheFile those that spoil a partial file; no failure is in both, and some, such as
 * SendFailed, are in neither. DescribeFailure adds the numbers the report holds for the failure at
 * hand, so these must be filled in before it is called.
 */
#include "download/transferreport.h"

#include <cstdio>

namespace {

// The parameters are long long, which widens the int fields of a report, so every placeholder in a
// format has to be %lld. Unused arguments are passed as 0 and ignored by snprintf, which also cuts
// a text at 199 characters.
std::string Format(const char* format, long long a, long long b = 0, long long c = 0, long long d = 0)
{
    char text[200] = {};
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string OfBytes(const TransferReport& report)
{
    // A negative length means the response gave none, so just the received bytes are named; a
    // known length of 0 is still printed.
    if (report.nExpected < 0)
        return Format("%lld bytes", report.nBodyBytes);
    return Format("%lld of %lld bytes", report.nBodyBytes, report.nExpected);
}

} // namespace

bool TransferReport::Transient() const
{
    // A connect without an answer is among them: a link that stalls for a while drops the
    // connects of the next try as well. (The check at start, which a run asks first, does not
    // retry: a dead route fails it after its three connect tries.)
    switch (failure) {
    case DownloadFailure::ConnectTimedOut:
    case DownloadFailure::NoResponse:
    case DownloadFailure::Reset:
    case DownloadFailure::ReadFailed:
    case DownloadFailure::ClosedEarly:
    case DownloadFailure::Silent:
    case DownloadFailure::TooSlow:
        return true;
    // A new failure counts as not transient until it is listed above.
    default:
        return false;
    }
}

// Bytes already in the file are no base for a resume after these failures, while after a reset or
// a time-out they still are.
bool TransferReport::BrokeTheFile() const
{
    return failure == DownloadFailure::HttpStatus || failure == DownloadFailure::BadResponse ||
           failure == DownloadFailure::FileFailed;
}

std::string DescribeFailure(const TransferReport& report)
{
    switch (report.failure) {
    case DownloadFailure::None: return "none";
    case DownloadFailure::BadUrl: return "the URL is not usable";
    case DownloadFailure::NameNotFound: return "name not found";
    case DownloadFailure::Refused: return Format("connection refused (error %lld)", report.nError);
    case DownloadFailure::Unreachable: return Format("host unreachable (error %lld)", report.nError);
    case DownloadFailure::ConnectTimedOut: return "no answer to the connect";
    case DownloadFailure::ConnectFailed: return Format("connect failed (error %lld)", report.nError);
    case DownloadFailure::SendFailed: return Format("sending the request failed (error %lld)", report.nError);
    case DownloadFailure::NoResponse: return Format("no response for %lld s", report.nSilentSeconds);
    case DownloadFailure::Reset: return "connection reset after " + OfBytes(report);
    case DownloadFailure::ReadFailed:
        return Format("receive error %lld after ", report.nError) + OfBytes(report);
    case DownloadFailure::ClosedEarly: return "closed after " + OfBytes(report);
    case DownloadFailure::Silent:
        return Format("no data for %lld s after ", report.nSilentSeconds) + OfBytes(report);
    case DownloadFailure::TooSlow:
        // With a limit of 100, 30 seconds and 5000 of 10000 bytes this reads "too slow, under 100
        // bytes a second for 30 s, after 5000 of 10000 bytes".
        return Format("too slow, under %lld bytes a second for %lld s, after ", report.nLowSpeedBytesPerSecond,
                      report.nLowSpeedSeconds) +
               OfBytes(report);
    case DownloadFailure::HttpStatus: return Format("HTTP status %lld", report.nStatus);
    case DownloadFailure::BadResponse: return "a response the client cannot read";
    case DownloadFailure::FileFailed: return "the target file could not be written";
    }
    // Reached for a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new one lacks its text.
    return "unknown";
}
