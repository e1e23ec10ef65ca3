#include "support/talvolog.h"

#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <vector>

namespace {

std::string FormatMessage(const char* format, va_list args)
{
    if (format == nullptr)
        return std::string();
    va_list sizing;
    va_copy(sizing, args);
    const int needed = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (needed < 0)
        return std::string(format);
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(needed));
}

std::string LinePrefix(int level)
{
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    return stamp.toStdString() + " [L" + std::to_string(level) + "] [T" +
           std::to_string(platform::CurrentThreadId()) + "] ";
}

std::string Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

} // namespace

Talvo_Log::Talvo_Log(int /*nOption*/) {}

Talvo_Log::~Talvo_Log()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
}

void Talvo_Log::SetMainDir(const char* dir)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDir = dir != nullptr ? dir : "";
}

void Talvo_Log::Init(const char* name, int nMaxFileKiB)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strName = (name != nullptr && *name != '\0') ? name : "log";
    m_nMaxBytes = nMaxFileKiB > 0 ? static_cast<long>(nMaxFileKiB) * 1024 : 0;
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_strDay.clear();
}

void Talvo_Log::Trace(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(level, format, args);
    va_end(args);
}

void Talvo_Log::TraceV(int level, const char* format, va_list args)
{
    std::string line = LinePrefix(level) + FormatMessage(format, args);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    line += '\n';
    WriteLine(line);
}

std::string Talvo_Log::CurrentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strDir.empty() || m_strName.empty())
        return std::string();
    return m_pFile != nullptr ? m_strFilePath : FilePathFor(Today(), m_nPart);
}

std::string Talvo_Log::FilePathFor(const std::string& day, int part) const
{
    std::string path = m_strDir + "/" + m_strName + "_" + day;
    if (part > 0)
        path += "_" + std::to_string(part);
    return path + ".log";
}

// Opens (or keeps) the file for the current day, moving on to the next part when the current
// one is full. Called with the mutex held.
bool Talvo_Log::OpenFileForToday()
{
    const std::string day = Today();
    const bool full = m_pFile != nullptr && m_nMaxBytes > 0 && std::ftell(m_pFile) >= m_nMaxBytes;
    if (m_pFile != nullptr && day == m_strDay && !full)
        return true;
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (day != m_strDay) {
        m_strDay = day;
        m_nPart = 0;
    } else if (full) {
        ++m_nPart;
    }
    QDir().mkpath(QString::fromLocal8Bit(m_strDir.c_str()));
    for (;; ++m_nPart) {
        m_strFilePath = FilePathFor(m_strDay, m_nPart);
        m_pFile = std::fopen(m_strFilePath.c_str(), "ab");
        if (m_pFile == nullptr)
            return false;
        std::fseek(m_pFile, 0, SEEK_END);
        if (m_nMaxBytes <= 0 || std::ftell(m_pFile) < m_nMaxBytes)
            return true;
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void Talvo_Log::WriteLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strDir.empty() || m_strName.empty()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    if (!OpenFileForToday())
        return;
    std::fwrite(line.data(), 1, line.size(), m_pFile);
    std::fflush(m_pFile);
}
