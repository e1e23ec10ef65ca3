#include "engine/talvoupdateimp.h"

#include "engine/manifestsignature.h"
#include "engine/pathutil.h"

#include <QFile>

using pathutil::Local;

bool CTalvoUpdateImp::SetReleaseKey(const QByteArray& publicKey)
{
    if (publicKey.size() != manifestsignature::kPublicKeyBytes) {
        Trace(1, "<error>SetReleaseKey a key of %d bytes is no release key, kept the one before",
              static_cast<int>(publicKey.size()));
        return false;
    }
    m_releaseKey = publicKey;
    return true;
}

// A manifest decides what is downloaded, run and installed: with a release key only one that
// the release manager signed is read any further.
bool CTalvoUpdateImp::ServerManifestIsTrusted(const QString& manifestPath, const char* operation) const
{
    if (m_releaseKey.isEmpty())
        return true;
    QFile file(manifestPath);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const manifestsignature::Verdict verdict = manifestsignature::Verify(content, m_releaseKey);
    if (verdict == manifestsignature::Verdict::Valid)
        return true;
    Trace(1, "<error>%s manifest [%s] refused: %s", operation, Local(manifestPath).constData(),
          manifestsignature::VerdictText(verdict));
    return false;
}
