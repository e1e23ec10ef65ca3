/*
 * Runs a real log in a temporary folder and turns its file back into messages that tests can
 * compare. The queries all go through Lines, which reads and parses the current file afresh, so a
 * result shows what has reached the file at that moment.
 */
#include "common/logcapture.h"

#include "common/testsupport.h"

#include <QRegularExpression>

#include <algorithm>

LogCapture::LogCapture(int nMaxLevel) : m_log(std::make_unique<Talvo_Log>(1))
{
    m_log->SetMainDir(QFile::encodeName(m_dir.path()).constData());
    m_log->Init("RUZuroRuzaza", 100000, nMaxLevel);
}

std::vector<LogLine> LogCapture::Lines() const
{
    static const QRegularExpression stamp(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[L(-?\d+)\] \[T\d+\] )");
    const QByteArray content =
        testsupport::ReadFile(QString::fromLocal8Bit(m_log->CurrentFilePath().c_str()));
    std::vector<LogLine> lines;
    for (const QByteArray& row : content.split('\n')) {
        // Latin-1 turns each byte into one character, so the match length also serves as a byte
        // offset into row, whatever the encoding of the message.
        const QRegularExpressionMatch match = stamp.match(QString::fromLatin1(row));
        // A row without a stamp continues the message above it; rows before the first stamp are
        // dropped.
        if (match.hasMatch())
            lines.push_back({match.captured(1).toInt(), row.mid(match.capturedLength()).toStdString()});
        else if (!lines.empty())
            lines.back().text += "\n" + row.toStdString();
    }
    // After the final line break split yields one more empty row, which the loop has appended as
    // "\n". A stamped "a" thus arrives here as "a\n" and is cut back to "a"; a message that itself
    // ends in a break keeps its own.
    if (!lines.empty() && content.endsWith('\n')) {
        std::string& last = lines.back().text;
        if (!last.empty() && last.back() == '\n')
            last.pop_back();
    }
    return lines;
}

int LogCapture::Count(const LogLine& line) const
{
    const std::vector<LogLine> lines = Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int LogCapture::CountStartingWith(const std::string& prefix) const
{
    int count = 0;
    // A text shorter than the prefix is compared at its own length and does not count.
    for (const LogLine& line : Lines())
        count += line.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

std::string LogCapture::Dump() const
{
    const size_t kShown = 300;
    std::string dump;
    for (const LogLine& line : Lines()) {
        const std::string text = line.text.size() > kShown ? line.text.substr(0, kShown) + "..." : line.text;
        dump += "  [L" + std::to_string(line.nLevel) + "] " + text + "\n";
    }
    return dump;
}

QList<QByteArray> LogCapture::Messages() const
{
    QList<QByteArray> messages;
    for (const LogLine& line : Lines())
        messages << QByteArray::fromStdString(line.text);
    return messages;
}

bool LogCapture::Has(int level, const QByteArray& text) const
{
    return Count(LogLine{level, text.toStdString()}) > 0;
}

int LogCapture::CountText(const QByteArray& text) const
{
    return static_cast<int>(Messages().count(text));
}
