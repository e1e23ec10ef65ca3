/*
 * Collects the paths an extraction creates under one mutex, so that several threads can add to it,
 * and deletes them on request.
 */
#include "support/zipwritten.h"

#include <QDir>
#include <QFile>

void CZipWritten::AddFolder(const QString& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folders << path;
}

void CZipWritten::AddFile(const QString& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_files << path;
}

void CZipWritten::RemoveAll()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString& file : m_files)
        QFile::remove(file);
    for (auto folder = m_folders.crbegin(); folder != m_folders.crend(); ++folder)
        QDir().rmdir(*folder);
    // Clearing also forgets paths whose removal failed, so a second call does not retry them.
    m_files.clear();
    m_folders.clear();
}
