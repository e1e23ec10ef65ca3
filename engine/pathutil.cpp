#include "engine/pathutil.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pathutil {

CCurrentDirGuard::CCurrentDirGuard() : m_strSaved(QDir::currentPath()) {}

CCurrentDirGuard::~CCurrentDirGuard()
{
    platform::SetCurrentFolder(m_strSaved, nullptr);
}

QString ParentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.left(slash) : path;
}

QString LastComponentOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DoubledBackslashes(const QString& path)
{
    QString text = path;
    return text.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
}

QFileInfoList FolderEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
}

bool RemoveTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace pathutil
