/*
 * Runs a private nginx for a test. The constructor writes a configuration into the temporary
 * prefix, launches the program and waits until the port accepts connections, trying again on a new
 * port after a failure. m_nPort is set only after a successful start and is what Started and Url
 * rely on, while m_nRunningPort also holds the port of a failed attempt, for Stop to watch.
 */
#include "common/nginxserver.h"

#include "common/loopback.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>

namespace testsupport {

namespace {

constexpr int kStartAttempts = 5;
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

// A port that was free a moment ago; nginx may still lose it to another process, so the
// start is retried on a new one.
int FreeLoopbackPort()
{
    int port = 0;
    // Closed at once so that nginx can bind the port. When no socket could be bound, port stays 0
    // and the caller skips the attempt.
    loopback::Close(loopback::BoundSocket(&port));
    return port;
}

QString Config(const QString& prefix, int port, const QString& root, const QString& serverConfig)
{
    // Workers of a master started by root would run as "nobody" and could not read a
    // temporary folder; here they keep the test's user.
    const QString user = loopback::HostUserIsRoot() ? QStringLiteral("user root;\n") : QString();
    // "daemon off" keeps nginx the child that m_process follows. The multi-argument arg fills all
    // markers in one pass, so a "%1" inside a path or serverConfig is not substituted again.
    return QStringLiteral(
               "daemon off;\n"
               "master_process on;\n"
               "worker_processes 1;\n"
               "%1"
               "pid %2/nginx.pid;\n"
               "error_log %2/error.log warn;\n"
               "events { worker_connections 64; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path %2/temp/body;\n"
               "  proxy_temp_path %2/temp/proxy;\n"
               "  fastcgi_temp_path %2/temp/fastcgi;\n"
               "  uwsgi_temp_path %2/temp/uwsgi;\n"
               "  scgi_temp_path %2/temp/scgi;\n"
               "  default_type application/octet-stream;\n"
               "  sendfile on;\n"
               "  server {\n"
               "    listen 127.0.0.1:%3;\n"
               "    root %4;\n"
               "    %5\n"
               "  }\n"
               "}\n")
        .arg(user, prefix, QString::number(port), root, serverConfig);
}

} // namespace

QString NginxServer::Binary()
{
    return QStringLiteral("/usr/sbin/nginx");
}

NginxServer::NginxServer(const QString& root, const QString& serverConfig)
{
    // Leaves m_nPort at 0, so Started reports false.
    if (!m_prefix.isValid())
        return;
    // nginx creates the last folder of each temp path itself, but not the parent they share.
    QDir().mkpath(m_prefix.path() + "/temp");
    for (int attempt = 0; attempt < kStartAttempts && m_nPort == 0; ++attempt) {
        const int port = FreeLoopbackPort();
        // The root is made absolute because nginx would resolve a relative one against its prefix,
        // not against the test's current directory.
        if (port != 0 && StartOn(port, QDir(root).absolutePath(), serverConfig))
            m_nPort = port;
    }
}

NginxServer::~NginxServer()
{
    Stop();
}

// nginx reads its files by the build machine's names of them.
QStringList NginxServer::Arguments() const
{
    const QString prefix = loopback::HostPath(m_prefix.path());
    return {"-p", prefix + "/", "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"};
}

bool NginxServer::StartOn(int port, const QString& root, const QString& serverConfig)
{
    const QString hostPrefix = loopback::HostPath(m_prefix.path());
    const QString config = Config(hostPrefix, port, loopback::HostPath(root), serverConfig);
    if (!WriteFile(m_prefix.path() + "/nginx.conf", config.toUtf8()))
        return false;
    m_process = std::make_unique<loopback::HostProgram>();
    if (!m_process->Start(Binary(), Arguments(), m_prefix.path() + "/output.log"))
        return false;
    // The wait also ends when nginx exits, so a port lost to another process does not cost the
    // full timeout.
    const bool listening =
        WaitUntil([&] { return !m_process->Running() || loopback::Accepts(port); }, kStartTimeoutMs);
    // An accepted connection alone proves little, as another process that took the port would
    // answer too; nginx itself must still be running.
    if (listening && m_process->Running()) {
        m_nRunningPort = port;
        return true;
    }
    // Set before Stop, which reads it to know which port has to fall silent.
    m_nRunningPort = port;
    Stop();
    return false;
}

// A fast shutdown of the master and its worker.
void NginxServer::Stop()
{
    // An nginx that has already ended needs no wait, and its port may by now belong to another
    // process.
    if (!m_process || !m_process->Running())
        return;
    m_process->Stop(QStringList{Binary()} + Arguments() + QStringList{"-s", "stop"}, kStopTimeoutMs);
    const int port = m_nRunningPort;
    WaitUntil([port] { return !loopback::Accepts(port); }, kStopTimeoutMs);
}

std::string NginxServer::Url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + pathAndQuery;
}

QString NginxServer::ErrorLog() const
{
    return QString::fromUtf8(ReadFile(m_prefix.path() + "/error.log") +
                             ReadFile(m_prefix.path() + "/output.log"));
}

} // namespace testsupport
