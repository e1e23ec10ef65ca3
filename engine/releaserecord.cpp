/*
 * Works out the highest release number known for a kind from two sources: the record in the
 * installation root and the manifest lying in the client or updater folder. KeepInstalledRelease
 * raises the record, and InstalledRelease returns the larger of both sources. A number counts only
 * under this installation's broker, and 0 stands for no known release.
 */
#include "engine/talvoupdateimp.h"

#include "engine/manifestsignature.h"
#include "engine/pathutil.h"
#include "platform/privateprofile.h"

#include <QFile>

#include <algorithm>

using pathutil::Local;
using releaseinfo::Kind;

namespace {

// The installation root's record of the highest release number accepted per kind, one section
// per broker. No package lands in the root and no server version may name it.
const char kReleaseRecordName[] = "/ReleaseRecord.ini";

QString RecordSection(const QString& broker)
{
    return QStringLiteral("release.") + broker;
}

// A file that cannot be opened or exceeds the size limit gives a default Release, which is not
// well formed. The size is checked before anything is read into memory.
releaseinfo::Release ReleaseOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kManifestSizeLimit)
        return releaseinfo::Release();
    return releaseinfo::Read(manifestsignature::SignedPart(file.readAll()));
}

} // namespace

QString CTalvoUpdateImp::BrokerIdText() const
{
    return QString::fromLocal8Bit(m_strBrokerId.c_str()).toLower();
}

QString CTalvoUpdateImp::ReleaseRecordPath() const
{
    // In update mode the client folder is one version's folder, and new versions are made beside
    // it. The record lies in their parent, so it stays in reach when the version folder changes.
    const QString root = m_updateMode ? pathutil::ParentOf(m_strClientDir) : m_strInstallPath;
    return root.isEmpty() ? QString() : root + QLatin1String(kReleaseRecordName);
}

qint64 CTalvoUpdateImp::KeptRelease(releaseinfo::Kind kind) const
{
    const QString path = ReleaseRecordPath();
    if (path.isEmpty())
        return 0;
    CIniReader record;
    record.Load(path);
    // A missing or unreadable entry converts to 0, and a negative one is raised to 0.
    return std::max<qint64>(0, record.Value(RecordSection(BrokerIdText()), QLatin1String(releaseinfo::KindName(kind)))
                                   .toLongLong());
}

void CTalvoUpdateImp::KeepInstalledRelease(releaseinfo::Kind kind, const QString& manifestPath)
{
    const releaseinfo::Release release = ReleaseOfFile(manifestPath);
    const QString path = ReleaseRecordPath();
    // The record only rises here: with 17 kept, a manifest numbered 17 or 12 writes nothing and 18
    // is written.
    if (!release.wellFormed || release.broker.toLower() != BrokerIdText() || path.isEmpty() ||
        release.number <= KeptRelease(kind))
        return;
    if (!platform::WritePrivateProfileString(RecordSection(BrokerIdText()), QLatin1String(releaseinfo::KindName(kind)),
                                             QString::number(release.number), path))
        Trace(1, "<error>KeepInstalledRelease cannot write release %lld of kind [%s] into [%s]",
              static_cast<long long>(release.number), releaseinfo::KindName(kind), Local(path).constData());
}

// The update manifest of the installed version may be the installation manifest it was
// installed from: both come from the same publication and carry the same number.
releaseinfo::Release CTalvoUpdateImp::LocalRelease(releaseinfo::Kind kind) const
{
    releaseinfo::Release release;
    // Kind::Install, and Kind::Update outside update mode, read no file; the default release then
    // fails the check below.
    if (kind == Kind::Update && m_updateMode)
        release = ReleaseOfFile(m_strClientDir + QStringLiteral("/productNew.ini"));
    else if (kind == Kind::Updater)
        release = ReleaseOfFile(m_strWorkDir + QStringLiteral("/selfupdate.ini"));
    const bool sameKind = release.kind == QLatin1String(releaseinfo::KindName(kind)) ||
                          (kind == Kind::Update && release.kind == QLatin1String(releaseinfo::KindName(Kind::Install)));
    if (!release.wellFormed || release.broker.toLower() != BrokerIdText() || !sameKind)
        return releaseinfo::Release();
    return release;
}

qint64 CTalvoUpdateImp::InstalledRelease(releaseinfo::Kind kind) const
{
    // Updates and installations count together here: with 17 kept for update and 20 for install,
    // the result is at least 20. A query for Kind::Install looks at its own entry alone.
    const qint64 kept = kind == Kind::Update ? std::max(KeptRelease(Kind::Update), KeptRelease(Kind::Install))
                                             : KeptRelease(kind);
    return std::max(kept, LocalRelease(kind).number);
}
