#include "common/updateserver.h"

#include "common/testsupport.h"

namespace testsupport {

UpdateServer::UpdateServer()
{
    const QString locations = QString::fromUtf8(ReadFile(QStringLiteral(TALVO_SOURCE_DIR "/tools/update-server/locations.conf")));
    m_server = std::make_unique<NginxServer>(m_tree.path(), locations);
}

std::string UpdateServer::Address() const
{
    return m_server->Url("");
}

void UpdateServer::SetManifest(const QString& brokerId, int type, const QByteArray& text)
{
    static const char* const names[] = {"productNew.ini", "selfupdate.ini", "install.ini"};
    WriteFile(m_tree.path() + "/brokers/" + brokerId + "/" + names[type], text);
}

void UpdateServer::AddFile(const QString& path, const QByteArray& content)
{
    WriteFile(m_tree.path() + "/" + path, content);
}

} // namespace testsupport
