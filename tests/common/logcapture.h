#pragma once

#include "support/talvolog.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// A log in a temporary folder whose messages the test reads back.
struct LogLine
{
    int nLevel = 0;
    std::string text;
    bool operator==(const LogLine& other) const { return nLevel == other.nLevel && text == other.text; }
};

class LogCapture
{
public:
    explicit LogCapture(int nMaxLevel = Talvo_Log::kAllLevels);
    Talvo_Log* Log() { return m_log.get(); }

    // Every message so far, with the line breaks inside a message restored.
    std::vector<LogLine> Lines() const;
    int Count(const LogLine& line) const;
    int CountStartingWith(const std::string& prefix) const;
    // The same, as Qt texts: the messages, whether one was written at a level, and how often
    // a message was written at any level.
    QList<QByteArray> Messages() const;
    bool Has(int level, const QByteArray& text) const;
    int CountText(const QByteArray& text) const;
    // All messages, for the message of a failed expectation.
    std::string Dump() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Talvo_Log> m_log;
};
