// The system's texts for its error codes, as the log writes them.
#include "platform/errortext.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
const int kErrors[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL};
#else
const int kErrors[] = {ENOENT, ESRCH, EACCES, ENOSPC};
#endif

TEST(ErrorText, EachCodeHasItsOwnTextThatTheLogsCodePageHolds)
{
    QStringList texts;
    for (const int code : kErrors) {
        const QString text = platform::ErrorText(code);
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_FALSE(text.endsWith('\n') || text.endsWith('\r') || text.endsWith(' ')) << code;
        EXPECT_FALSE(text.startsWith("error ")) << code << ": the system knows the code";
        EXPECT_EQ(QString::fromLocal8Bit(text.toLocal8Bit()), text) << code << ": the log's code page holds it";
        EXPECT_FALSE(texts.contains(text)) << code;
        texts << text;
    }
#ifdef _WIN32
    // The C runtime's text for 3 is the POSIX one of ESRCH.
    EXPECT_NE(platform::ErrorText(ERROR_PATH_NOT_FOUND), "No such process");
#endif
}
