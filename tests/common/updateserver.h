#pragma once

#include "common/nginxserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// The shipped update-server configuration on a real nginx, serving a release tree that the
// test fills: manifests per broker and query type, packages anywhere else.
class UpdateServer
{
public:
    UpdateServer();

    bool Started() const { return m_server && m_server->Started(); }
    // "http://127.0.0.1:<port>"
    std::string Address() const;
    QString Tree() const { return m_tree.path(); }

    // The answer to type 0 (update manifest), 1 (updater manifest) or 2 (installation manifest).
    void SetManifest(const QString& brokerId, int type, const QByteArray& text);
    void AddFile(const QString& path, const QByteArray& content);

    // The paths (with their queries) of the requests answered so far, in order, from the
    // server's access log.
    QStringList RequestedPaths() const;
    // The packages asked for, each once (a package may be asked for again by a retry),
    // without the queries of the update page.
    QStringList PackageRequests() const;

private:
    QTemporaryDir m_tree;
    QTemporaryDir m_logs;
    std::unique_ptr<NginxServer> m_server;
};

} // namespace testsupport
