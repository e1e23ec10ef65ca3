#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/filechanges.h"
#include "platform/privateprofile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using pathutil::Local;

namespace {

// A recorded path is deleted only when it lies inside the installation root, links resolved:
// the record file is input from disk and must not reach anything else.
bool LiesInside(const QString& path, const QString& root)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (realRoot.isEmpty() || realParent.isEmpty())
        return false;
    return realParent == realRoot || realParent.startsWith(realRoot + QLatin1Char('/'));
}

} // namespace

int CTalvoUpdateImp::RecordVersionFolder(const QString& folder)
{
    const QString name = pathutil::LastComponentOf(folder);
    const QString recordFile = pathutil::ParentOf(folder) + QStringLiteral("/VersionRecord.ini");
    if (name.contains(QLatin1String("TLClient_NewDirConstructure")))
        return 0;
    CIniReader records;
    records.Load(recordFile, platform::ProfileEncoding::System);
    if (records.AllValues().contains(name))
        return 0;
    // One section per record: a second record within the same second takes the next second's
    // name, so that it never replaces the first (the names stay time stamps).
    QDateTime moment = QDateTime::currentDateTime();
    const QStringList sections = records.SectionNames();
    QString section = RunFolderName(moment);
    while (sections.contains(section, Qt::CaseInsensitive)) {
        moment = moment.addSecs(1);
        section = RunFolderName(moment);
    }
    return platform::WritePrivateProfileString(section, QStringLiteral("Version"), name, recordFile) ? 0 : -1;
}

int CTalvoUpdateImp::WriteVersionRecord()
{
    return RecordVersionFolder(m_strNewVersionDir);
}

bool CTalvoUpdateImp::ProcessOldFileRecords()
{
    const QString root = pathutil::ParentOf(m_strClientDir);
    const QString recordFile = root + QStringLiteral("/RecordOldFilePath.ini");
    if (!QFileInfo::exists(recordFile))
        return true;
    QFile appendCheck(recordFile);
    if (!appendCheck.open(QIODevice::Append))
        return false;
    appendCheck.close();
    CIniReader records;
    records.Load(recordFile, platform::ProfileEncoding::System);
    const int count = records.KeyCount();
    for (int i = 0; i < count; ++i) {
        const QString recorded = records.Value(QStringLiteral("FilePath"), QString::number(i));
        // "<root>/" or "<root>/." would otherwise name the root itself.
        const QString path = QDir::cleanPath(recorded);
        Trace(3, "RecordOldFilePath  file or dir key[%s]", Local(recorded).constData());
        if (recorded.contains(QLatin1String("TLClient.exe")) || recorded.contains(QLatin1String("start")))
            continue;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        if (!QDir::isAbsolutePath(path) || !LiesInside(path, root)) {
            Trace(1, "<error>RecordOldFilePath refused a path outside the installation root[%s]", Local(path).constData());
            continue;
        }
        pathutil::RemoveTree(path);
        Trace(3, "RecordOldFilePath delete file or dir[%s]", Local(recorded).constData());
    }
    platform::RemoveFile(recordFile);
    return true;
}
