// The downloader object, the URL and the first half of a download: connection and request.
#include "download/httpdownloader.h"

#include "download/httpheader.h"
#include "download/resumefields.h"
#include "platform/socketconnect.h"
#include "support/talvolog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char kScheme[] = "http://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;
constexpr int kHostLineSize = 100;

const char kRequestLineEnd[] = " HTTP/1.1\r\n";
const char kFixedFields[] = "Accept: */*\r\n"
                            "Accept-Encoding: identity\r\n"
                            "User-Agent: Mozilla/4.0(compatible; MSIE 5.00; Windows NT)\r\n"
                            "Connection:Close\r\n"
                            "\r\n";
// The longest host line of a dotted address and a port, "Host:255.255.255.255:65535\r\n",
// which the URL length check counts with.
constexpr size_t kLongestHostLine = 28;
// An IPv6 address in brackets can be longer: the request buffer has room for the difference, so
// that every URL the check admits fits whichever family its host resolves to.
constexpr size_t kLongestIPv6HostLine = sizeof "Host:[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]:65535\r\n" - 1;
constexpr size_t kRequestSize = CHTTPDownloader::kBufferSize + kLongestIPv6HostLine - kLongestHostLine;

void LowerCaseAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

bool StartsWithSchemeNoCase(const std::string& url)
{
    for (size_t i = 0; i < kSchemeLength; ++i)
        if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return false;
    return true;
}

std::string AfterScheme(const std::string& url)
{
    return url.size() > kSchemeLength ? url.substr(kSchemeLength) : std::string();
}

// The path of the URL, query included: from the first '/' after the scheme to the end.
bool ExtractPath(const std::string& url, std::string& path)
{
    const std::string rest = AfterScheme(url);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    path = rest.substr(slash);
    return true;
}

// Bytes of the request for a path, with the longest possible host line and the final zero byte.
size_t LongestRequestSize(const std::string& path)
{
    return std::strlen("GET ") + path.size() + std::strlen(kRequestLineEnd) + kLongestHostLine +
           std::strlen(kFixedFields) + 1;
}

bool IsPortNumber(const std::string& portText)
{
    long long port = 0;
    return httpheader::ReadLeadingDecimal(portText, port) && port >= 0 && port <= 65535;
}

// A validator goes into a request line as it is: printable, and short enough for the buffer.
bool IsUsableValidator(const std::string& validator)
{
    if (validator.empty() || validator.size() > 200)
        return false;
    for (const char c : validator)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

int PortNumber(const std::string& portText)
{
    long long port = 0;
    httpheader::ReadLeadingDecimal(portText, port);
    return static_cast<int>(port);
}

} // namespace

CHTTPDownloader::CHTTPDownloader(Talvo_Log* pLog, ProgressCallback pfnProgress)
    : m_pfnProgress(pfnProgress), m_pLog(pLog)
{
}

CHTTPDownloader::~CHTTPDownloader() = default;

bool CHTTPDownloader::InitSocket()
{
    return platform::StartSocketLibrary();
}

bool CHTTPDownloader::UnInitSocket()
{
    platform::EndSocketLibrary();
    return true;
}

void CHTTPDownloader::SetTimings(const Timings& timings)
{
    m_timings = timings;
}

int CHTTPDownloader::Download(std::string url, std::string localPath)
{
    return Download(std::move(url), std::move(localPath), ResumeFrom());
}

int CHTTPDownloader::Download(std::string url, std::string localPath, const ResumeFrom& from)
{
    m_report = TransferReport();
    m_resume = IsUsableValidator(from.validator) && from.nOffset > 0 ? from : ResumeFrom();
    const std::string asked = url;
    int result = kRedirected;
    for (int hop = 0; result == kRedirected; ++hop) {
        result = DownloadOnce(url, localPath);
        if (result == kRedirected && !NextHop(hop, url))
            result = 8;
    }
    if (result != 0) {
        if (m_report.failure == DownloadFailure::None)
            Note(DownloadFailure::BadResponse);
        Log(1, "<error> Download of [%s] failed (result %d): %s.", asked.c_str(), result,
            DescribeFailure(m_report).c_str());
    }
    return result;
}

int CHTTPDownloader::DownloadOnce(std::string url, const std::string& localPath)
{
    Connection connection;
    const int opened = OpenConnection(url, connection);
    if (opened != 0)
        return opened;
    m_sizeLimit.Start();
    const int result = ReceiveResponse(connection, url, localPath);
    if (result != 0 && m_sizeLimit.Passed())
        Log(1, "<error> The body of %s passes its limit of %lld bytes: download stopped.", url.c_str(),
            m_sizeLimit.Max());
    return result;
}

const TransferReport& CHTTPDownloader::LastTransfer() const
{
    return m_report;
}

// The first cause of a failure is the one reported.
void CHTTPDownloader::Note(DownloadFailure failure, int error)
{
    if (m_report.failure != DownloadFailure::None)
        return;
    m_report.failure = failure;
    m_report.nError = error;
}

// A receive that failed: a reset, or another error.
void CHTTPDownloader::NoteReceiveFailure()
{
    const int error = platform::LastSocketError();
    Note(platform::IsConnectionReset(error) ? DownloadFailure::Reset : DownloadFailure::ReadFailed, error);
}

void CHTTPDownloader::NoteBody(long long nWritten, long long nExpected)
{
    m_report.nBodyBytes = nWritten;
    m_report.nExpected = nExpected;
}

bool CHTTPDownloader::CheckUrl(const std::string& url)
{
    if (url.size() < kSchemeLength) {
        Log(1, "<error> The url(%s) is short.", url.c_str());
        return false;
    }
    if (!StartsWithSchemeNoCase(url)) {
        Log(1, "<error> The url(%s) is not HTTP protocol.", url.c_str());
        return false;
    }
    std::string host;
    std::string portText;
    SplitUrl(url, host, portText);
    if (!IsPortNumber(portText)) {
        Log(1, "<error> The url(%s) has a port out of range.", url.c_str());
        return false;
    }
    if (!host.empty() && host.front() == '[') {
        Log(1, "<error> The url(%s) has an IPv6 address without its closing bracket.", url.c_str());
        return false;
    }
    std::string path;
    if (ExtractPath(url, path) && LongestRequestSize(path) > static_cast<size_t>(kBufferSize)) {
        Log(1, "<error> The url(%s) is too long.", url.c_str());
        return false;
    }
    return true;
}

void CHTTPDownloader::SplitUrl(const std::string& url, std::string& host, std::string& port)
{
    const std::string rest = AfterScheme(url);
    const std::string authority = rest.substr(0, rest.find('/'));
    // An IPv6 address is written in brackets, "[::1]:8080"; its colons separate no port.
    const size_t closing = !authority.empty() && authority[0] == '[' ? authority.find(']') : std::string::npos;
    if (closing != std::string::npos) {
        host = authority.substr(1, closing - 1);
        const size_t colon = authority.find(':', closing);
        port = colon == closing + 1 ? authority.substr(colon + 1) : "80";
        return;
    }
    const size_t colon = authority.find(':');
    if (colon == std::string::npos) {
        host = authority;
        port = "80";
    } else {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
}

int CHTTPDownloader::SendRequest(platform::SocketHandle socket, const std::string& host, int port,
                                 const std::string& head)
{
    char hostLine[kHostLineSize] = {};
    const std::string named = platform::FamilyOf(host) == platform::AddressFamily::IPv6 ? "[" + host + "]" : host;
    const int hostLength = port == 80
        ? std::snprintf(hostLine, sizeof hostLine, "Host:%s\r\n", named.c_str())
        : std::snprintf(hostLine, sizeof hostLine, "Host:%s:%d\r\n", named.c_str(), port);
    char request[kRequestSize] = {};
    std::string range =
        m_resume.nOffset > 0 ? resumefields::RangeFields(m_resume.nOffset, m_resume.validator) : std::string();
    int length = std::snprintf(request, sizeof request, "%s%s%s%s%s", head.c_str(), kRequestLineEnd, hostLine,
                               range.c_str(), kFixedFields);
    if (!range.empty() && length >= static_cast<int>(sizeof request)) {
        // No room for the range: the whole file is asked for, and the answer starts it over.
        m_resume = ResumeFrom();
        range.clear();
        length = std::snprintf(request, sizeof request, "%s%s%s%s", head.c_str(), kRequestLineEnd, hostLine,
                               kFixedFields);
    }
    // CheckUrl refuses the URLs whose request would not fit.
    if (hostLength < 0 || hostLength >= kHostLineSize || length < 0 || length >= static_cast<int>(sizeof request))
        return -1;
    const int sent = platform::SendBytes(socket, request, length);
    Log(4, "<debug>Start to send request.");
    Log(4, "<debug>%s", request);
    return sent;
}

// From the socket to the sent request. 0 when the request went out, otherwise the result code,
// with the socket closed.
int CHTTPDownloader::OpenConnection(std::string& url, Connection& connection)
{
    connection.socket = platform::CreateTcpSocket();
    if (connection.socket == platform::kInvalidSocket) {
        Note(DownloadFailure::ConnectFailed, platform::LastSocketError());
        return 1;
    }
    LowerCaseAscii(url);
    if (!CheckUrl(url)) {
        Note(DownloadFailure::BadUrl);
        Log(1, "Source url(%s) is invalid.", url.c_str());
        platform::CloseSocket(connection.socket);
        return 2;
    }
    SplitUrl(url, connection.host, connection.portText);
    if (!platform::ResolveAddresses(connection.host, connection.addresses)) {
        Note(DownloadFailure::NameNotFound, platform::LastSocketError());
        Log(3, "gethostbyname[-%s] is not Host!", connection.host.c_str());
        platform::CloseSocket(connection.socket);
        return 3;
    }
    connection.host = connection.addresses.front();
    connection.port = PortNumber(connection.portText);

    const int connected = ConnectWithRetries(connection);
    if (connected != 0)
        return connected;

    if (!ExtractPath(url, connection.path)) {
        Note(DownloadFailure::BadUrl);
        platform::CloseSocket(connection.socket);
        return -1;
    }
    const int sent = SendRequest(connection.socket, connection.host, connection.port,
                                 "GET " + connection.path);
    if (sent == -1) {
        Note(DownloadFailure::SendFailed, platform::LastSocketError());
        Log(4, "<debug>Send failed with error: %d", platform::LastSocketError());
        platform::CloseSocket(connection.socket);
        return 5;
    }
    return 0;
}

// A few connects, each with a deadline of its own and a pause after it fails, taking the host's
// addresses in turn; every try gets a fresh socket, since a socket whose connect failed is not
// reliably reusable. A route that drops everything costs tries x deadline, not the system's
// minutes per try.
int CHTTPDownloader::ConnectWithRetries(Connection& connection)
{
    // The socket made at the start has the IPv4 family; each try makes one of its address's.
    platform::CloseSocket(connection.socket);
    connection.socket = platform::kInvalidSocket;
    const std::vector<std::string>& addresses = connection.addresses;
    const int tries = std::max(1, m_timings.nConnectTries);
    for (int attempt = 1;; ++attempt) {
        const std::string& address = addresses[static_cast<size_t>(attempt - 1) % addresses.size()];
        connection.socket = platform::CreateTcpSocket(platform::FamilyOf(address));
        if (connection.socket == platform::kInvalidSocket) {
            Note(DownloadFailure::ConnectFailed, platform::LastSocketError());
            return 1;
        }
        if (ConnectOnce(connection, address, attempt)) {
            connection.host = address;
            return 0;
        }
        platform::CloseSocket(connection.socket);
        connection.socket = platform::kInvalidSocket;
        if (attempt == tries) {
            Note(m_lastConnectFailure, m_nLastConnectError);
            return 4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.nConnectPauseMs));
    }
}

bool CHTTPDownloader::ConnectOnce(Connection& connection, const std::string& address, int attempt)
{
    int error = 0;
    const platform::ConnectOutcome outcome = platform::ConnectWithin(
        connection.socket, address, static_cast<std::uint16_t>(connection.port), m_timings.nConnectTimeoutMs, &error);
    if (outcome == platform::ConnectOutcome::Connected)
        return true;
    Log(1, "<error>Connect server[-%s][%s] fail!", address.c_str(), connection.portText.c_str());
    const char* what = "failed";
    m_lastConnectFailure = DownloadFailure::ConnectFailed;
    m_nLastConnectError = error;
    switch (outcome) {
    case platform::ConnectOutcome::Refused:
        what = "refused";
        m_lastConnectFailure = DownloadFailure::Refused;
        break;
    case platform::ConnectOutcome::Unreachable:
        what = "unreachable";
        m_lastConnectFailure = DownloadFailure::Unreachable;
        break;
    case platform::ConnectOutcome::TimedOut:
        what = "no answer";
        m_lastConnectFailure = DownloadFailure::ConnectTimedOut;
        break;
    default:
        break;
    }
    Log(1, "<error> Connect to %s:%s %s, error %d (try %d of %d, %d ms each).", address.c_str(),
        connection.portText.c_str(), what, error, attempt, std::max(1, m_timings.nConnectTries),
        m_timings.nConnectTimeoutMs);
    return false;
}

void CHTTPDownloader::Log(int level, const char* format, ...)
{
    if (m_pLog == nullptr || !m_pLog->Wants(level))
        return;
    va_list args;
    va_start(args, format);
    m_pLog->TraceV(level, format, args);
    va_end(args);
}
