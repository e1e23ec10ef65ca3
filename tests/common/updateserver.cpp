/*
 * Runs nginx on a temporary release tree and reads back from its access log what clients asked
 * for. The constructor joins a log directive to the locations file from the source tree; tests
 * then add files and query the paths.
 */
#include "common/updateserver.h"

#include "common/loopback.h"
#include "common/testsupport.h"

namespace testsupport {

UpdateServer::UpdateServer()
{
    const QString locations = QString::fromUtf8(ReadFile(QStringLiteral(TALVO_SOURCE_DIR "/tools/update-server/locations.conf")));
    const QString accessLog = QStringLiteral("access_log %1/access.log;\n").arg(loopback::HostPath(m_logs.path()));
    m_server = std::make_unique<NginxServer>(m_tree.path(), accessLog + locations);
}

std::string UpdateServer::Address() const
{
    return m_server->Url("");
}

void UpdateServer::SetManifest(const QString& brokerId, int type, const QByteArray& text)
{
    // Indexed by type, which must be 0, 1 or 2.
    static const char* const names[] = {"productNew.ini", "selfupdate.ini", "install.ini"};
    WriteFile(m_tree.path() + "/brokers/" + brokerId + "/" + names[type], text);
}

QStringList UpdateServer::RequestedPaths() const
{
    QStringList paths;
    // Lines of the combined format: ... "GET /path HTTP/1.1" status ...
    for (const QByteArray& line : ReadFile(m_logs.path() + "/access.log").split('\n')) {
        const int open = line.indexOf('"');
        // The text between the first two quotes, GET /a.zip?x=1 HTTP/1.1, splits into three parts,
        // and the middle one is the path. The empty piece after the last newline has no quote and
        // is skipped below.
        const QList<QByteArray> request = line.mid(open + 1, line.indexOf('"', open + 1) - open - 1).split(' ');
        if (open >= 0 && request.size() >= 2)
            paths << QString::fromUtf8(request.at(1));
    }
    return paths;
}

QStringList UpdateServer::PackageRequests() const
{
    QStringList packages;
    for (const QString& path : RequestedPaths())
        if (!path.startsWith("/default.aspx"))
            packages << path;
    // Keeps the first of equal paths, so the order of first requests remains.
    packages.removeDuplicates();
    return packages;
}

void UpdateServer::AddFile(const QString& path, const QByteArray& content)
{
    WriteFile(m_tree.path() + "/" + path, content);
}

} // namespace testsupport
