#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace testsupport {

namespace loopback {
class HostProgram;
}

// A real nginx serving the files of a folder on 127.0.0.1 at a free port, with its
// configuration, pid, logs and temporary folders in a temporary prefix of its own. It runs in
// the foreground as a child of the test and is stopped when the object goes out of scope.
class NginxServer
{
public:
    // serverConfig is put inside the server block (locations, limit_rate, ...).
    explicit NginxServer(const QString& root, const QString& serverConfig = QString());
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Started() const { return m_nPort != 0; }
    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    std::string Url(const std::string& pathAndQuery) const;
    // nginx's error log, for the message of a failed test.
    QString ErrorLog() const;

    static QString Binary();

private:
    bool StartOn(int port, const QString& root, const QString& serverConfig);
    void Stop();
    QStringList Arguments() const;

    QTemporaryDir m_prefix;
    std::unique_ptr<loopback::HostProgram> m_process;
    int m_nPort = 0;
    int m_nRunningPort = 0;
};

} // namespace testsupport
