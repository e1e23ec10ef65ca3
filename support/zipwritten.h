#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// What one extraction has put below its destination: the folders it made and the files it
// renamed into place, so that a failed extraction can take them away again.
class CZipWritten
{
public:
    void AddFolder(const QString& path);
    void AddFile(const QString& path);
    // Removes the files, then the folders that are empty, deepest first.
    void RemoveAll();

private:
    std::mutex m_mutex;
    QStringList m_folders; // in the order they were made: a parent before its children
    QStringList m_files;
};
