/*
 * Formats log lines and appends them to a daily file split into parts by size. Trace and TraceV
 * drop unwanted levels and format the message without the lock; WriteLine then takes the mutex,
 * adds the stamp and thread tag, has OpenFileForToday pick the file, and writes and flushes. The
 * mutex guards the file, its size and part number, and the cached time stamp. Call SetMainDir and
 * then Init before logging to files.
 */
#include "support/talvolog.h"

#include "platform/files.h"
#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <vector>

namespace {

constexpr long long kMsPerHour = 3600LL * 1000;
constexpr long long kMsPerDay = 24 * kMsPerHour;
// A debug line checks that the file is still there at most this often; other lines always do.
constexpr std::chrono::milliseconds kDebugFileCheckInterval{100};
constexpr int kDebugLevel = 4;

std::string FormatMessage(const char* format, va_list args)
{
    if (format == nullptr)
        return std::string();
    // Measuring uses up an argument list, so it works on a copy and args is still fresh for the
    // second pass.
    va_list sizing;
    va_copy(sizing, args);
    char small[512];
    const int needed = std::vsnprintf(small, sizeof small, format, sizing);
    va_end(sizing);
    // On a formatting error the bare format string is logged, so the line is not lost.
    if (needed < 0)
        return std::string(format);
    // The count leaves out the terminator: 511 characters fit in the array, 512 take the second
    // pass.
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(needed));
}

long long UtcMsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Year, month and day of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    // Counts from 0000-03-01, so that a leap day comes last in its year. Day 0 becomes 719468: era
    // 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, which gives 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March, where each run of five has 153 days. January and February (10
    // and 11) belong to the next calendar year, hence the 1 added to the year below.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

struct LocalStamp
{
    char text[64]; // "yyyy-MM-dd hh:mm:ss.zzz"
    char day[32];  // "yyyyMMdd"
};

LocalStamp StampOf(long long localMs)
{
    // Rounds down before 1970 too: -1 ms is day -1 with 86399999 ms, that is 1969-12-31
    // 23:59:59.999.
    const long long days = (localMs >= 0 ? localMs : localMs - kMsPerDay + 1) / kMsPerDay;
    const long long msOfDay = localMs - days * kMsPerDay;
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    const int seconds = static_cast<int>(msOfDay / 1000);
    LocalStamp stamp;
    std::snprintf(stamp.text, sizeof stamp.text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<int>(msOfDay % 1000));
    std::snprintf(stamp.day, sizeof stamp.day, "%04d%02d%02d", year, month, day);
    return stamp;
}

// " [T<id>] " of the calling thread. A plain array: the mingw-w64 runtime may free a thread's
// storage before it runs the destructors of its thread-local objects, so a thread-local string
// crashed worker threads of the Windows build as they ended.
const char* ThreadTag()
{
    thread_local char tag[32] = {};
    if (tag[0] == '\0')
        std::snprintf(tag, sizeof tag, " [T%ld] ", platform::CurrentThreadId());
    return tag;
}

// Rounds towards minus infinity for a positive divisor: -1 by 1000 gives -1, where plain division
// gives 0.
long long FloorDiv(long long value, long long divisor)
{
    return (value >= 0 ? value : value - divisor + 1) / divisor;
}

} // namespace

Talvo_Log::Talvo_Log(int /*nOption*/) {}

Talvo_Log::~Talvo_Log()
{
    CloseFile();
}

void Talvo_Log::SetMainDir(const char* dir)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDir = dir != nullptr ? dir : "";
}

void Talvo_Log::Init(const char* name, int nMaxFileKiB, int nMaxLevel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strName = (name != nullptr && *name != '\0') ? name : "log";
    // Zero or less means no limit; 64 becomes 65536 bytes.
    m_nMaxBytes = nMaxFileKiB > 0 ? static_cast<long long>(nMaxFileKiB) * 1024 : 0;
    m_nMaxLevel.store(nMaxLevel, std::memory_order_relaxed);
    // With the file closed and the day cleared, the next line starts again at part 0 under the new
    // name.
    CloseFile();
    m_strDay.clear();
}

void Talvo_Log::Trace(int level, const char* format, ...)
{
    if (!Wants(level))
        return;
    va_list args;
    va_start(args, format);
    TraceV(level, format, args);
    va_end(args);
}

void Talvo_Log::TraceV(int level, const char* format, va_list args)
{
    // Tested here as well because TraceV can be called directly.
    if (!Wants(level))
        return;
    std::string message = FormatMessage(format, args);
    // WriteLine ends each line itself, so line ends in the message would leave blank lines.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    WriteLine(level, message);
}

std::string Talvo_Log::CurrentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strDir.empty() || m_strName.empty())
        return std::string();
    if (m_pFile != nullptr)
        return m_strFilePath;
    const long long offset = QDateTime::currentDateTime().offsetFromUtc() * 1000LL;
    return FilePathFor(StampOf(UtcMsNow() + offset).day, m_nPart);
}

std::string Talvo_Log::FilePathFor(const std::string& day, int part) const
{
    std::string path = m_strDir + "/" + m_strName + "_" + day;
    if (part > 0)
        path += "_" + std::to_string(part);
    return path + ".log";
}

void Talvo_Log::CloseFile()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}

// Keeps the file of the current day, moving on to the next part when it is full and opening it
// again when it has gone. Called with the mutex held.
bool Talvo_Log::OpenFileForToday(const std::string& day, bool bCheckFile)
{
    if (m_pFile != nullptr && day == m_strDay) {
        // Tested before the write, so a file may pass the limit by one line: with a limit of 1024,
        // a file of 1000 bytes still takes 100 more, and the line after that goes to the next
        // part.
        const bool full = m_nMaxBytes > 0 && m_nFileBytes >= m_nMaxBytes;
        if (full)
            ++m_nPart;
        else if (!bCheckFile || QFileInfo::exists(QString::fromLocal8Bit(m_strFilePath.c_str())))
            return true;
        CloseFile();
    } else {
        CloseFile();
        // When an earlier open failed on the same day, the part number is kept and the open is
        // tried again.
        if (day != m_strDay) {
            m_strDay = day;
            m_nPart = 0;
        }
    }
    QDir().mkpath(QString::fromLocal8Bit(m_strDir.c_str()));
    return OpenPart();
}

// The first part from m_nPart on that is not full.
bool Talvo_Log::OpenPart()
{
    // After a restart the count begins at 0 again: with parts 0 and 1 of today full, part 2 is
    // opened.
    for (;; ++m_nPart) {
        m_strFilePath = FilePathFor(m_strDay, m_nPart);
        m_pFile = platform::OpenFile(QByteArray::fromStdString(m_strFilePath), "ab");
        if (m_pFile == nullptr)
            return false;
        // In append mode the position may be 0 until the first write, so ftell needs this seek to
        // give the size.
        std::fseek(m_pFile, 0, SEEK_END);
        m_nFileBytes = std::ftell(m_pFile);
        if (m_nMaxBytes <= 0 || m_nFileBytes < m_nMaxBytes)
            return true;
        CloseFile();
    }
}

void Talvo_Log::WriteLine(int level, const std::string& message)
{
    // Held until the line is written, so that lines of different threads do not mix and the cached
    // stamp fits its line.
    std::lock_guard<std::mutex> lock(m_mutex);
    const long long utcMs = UtcMsNow();
    if (utcMs / kMsPerHour != m_nZoneHour) {
        m_nZoneHour = utcMs / kMsPerHour;
        m_nZoneOffsetMs = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc() * 1000LL;
    }
    const long long localMs = utcMs + m_nZoneOffsetMs;
    // The date and time down to the second change rarely: formatted once a second.
    if (FloorDiv(localMs, 1000) != m_nStampSecond) {
        m_nStampSecond = FloorDiv(localMs, 1000);
        const LocalStamp stamp = StampOf(m_nStampSecond * 1000);
        m_strStampSecond.assign(stamp.text, 20); // "yyyy-MM-dd hh:mm:ss."
        m_strStampDay = stamp.day;
    }
    // Between 0 and 999 because the second was rounded down; 907 gives '9', '0', '7'. The array
    // has no terminator, so it is appended by length.
    const int millis = static_cast<int>(localMs - m_nStampSecond * 1000);
    const char millisText[3] = {static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                                static_cast<char>('0' + millis % 10)};
    std::string line;
    line.reserve(message.size() + 64);
    line.append(m_strStampSecond).append(millisText, 3).append(" [L").append(std::to_string(level)).append("]");
    line.append(ThreadTag()).append(message).append(1, '\n');

    if (m_strDir.empty() || m_strName.empty()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    const SteadyClock::time_point now = SteadyClock::now();
    const bool bCheckFile = level < kDebugLevel || now - m_lastFileCheck >= kDebugFileCheckInterval;
    if (bCheckFile)
        m_lastFileCheck = now;
    // The line is dropped when no file can be opened; the next one tries again.
    if (!OpenFileForToday(m_strStampDay, bCheckFile))
        return;
    if (std::fwrite(line.data(), 1, line.size(), m_pFile) == line.size())
        m_nFileBytes += static_cast<long long>(line.size());
    // Flushed line by line, so that a sudden end of the process loses no line already written.
    std::fflush(m_pFile);
}
