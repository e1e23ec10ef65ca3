#include "common/nginxserver.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kStartAttempts = 5;
constexpr int kStartTimeoutMs = 10000;

// A port that was free a moment ago; nginx may still lose it to another process, so the
// start is retried on a new one.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

QString Config(const QString& prefix, int port, const QString& root, const QString& serverConfig)
{
    // Workers of a master started by root would run as "nobody" and could not read a
    // temporary folder; here they keep the test's user.
    const QString user = ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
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
    if (!m_prefix.isValid())
        return;
    QDir().mkpath(m_prefix.path() + "/temp");
    for (int attempt = 0; attempt < kStartAttempts && m_nPort == 0; ++attempt) {
        const int port = FreeLoopbackPort();
        if (port != 0 && StartOn(port, QDir(root).absolutePath(), serverConfig))
            m_nPort = port;
    }
}

NginxServer::~NginxServer()
{
    Stop();
}

bool NginxServer::StartOn(int port, const QString& root, const QString& serverConfig)
{
    const QString prefix = m_prefix.path();
    const QString configPath = prefix + "/nginx.conf";
    if (!WriteFile(configPath, Config(prefix, port, root, serverConfig).toUtf8()))
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(prefix + "/output.log", QIODevice::Append);
    m_process->start(Binary(), {"-p", prefix + "/", "-c", configPath, "-e", prefix + "/error.log"});
    if (!m_process->waitForStarted(kStartTimeoutMs))
        return false;
    const bool listening = WaitUntil(
        [&] { return m_process->state() != QProcess::Running || Accepts(port); }, kStartTimeoutMs);
    if (listening && m_process->state() == QProcess::Running)
        return true;
    Stop();
    return false;
}

void NginxServer::Stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate(); // a fast shutdown of the master and its worker
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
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
