#pragma once

// Runs the release publisher as a release manager would (the test target defines its path).
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct PublishResult
{
    int exitCode = -1;
    QString output; // standard output and error
};

inline PublishResult RunPublish(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TALVO_PUBLISH_PATH), arguments);
    PublishResult result;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

} // namespace testsupport
