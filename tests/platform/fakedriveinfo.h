#pragma once

#include "platform/drives.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// A machine made up by a test: a mount table, the removable devices and the free bytes of each
// mount point. Installed for the queries while it lives; the source before it comes back after.
class FakeDriveInfo : public platform::DriveInfoSource
{
public:
    FakeDriveInfo() : m_pPrevious(&platform::CurrentDriveInfoSource()) { platform::SetDriveInfoSource(this); }
    ~FakeDriveInfo() override { platform::SetDriveInfoSource(m_pPrevious); }
    FakeDriveInfo(const FakeDriveInfo&) = delete;
    FakeDriveInfo& operator=(const FakeDriveInfo&) = delete;

    // Adds a line as the kernel writes it (the mount point given already escaped).
    void Mount(const QString& mountPoint, const QString& type, const QString& source)
    {
        m_lines << QStringLiteral("%1 1 8:%1 / %2 rw,relatime shared:%1 - %3 %4 rw")
                       .arg(m_lines.size() + 20)
                       .arg(mountPoint, type, source);
    }
    void SetRemovable(const QString& device) { m_removable.insert(device); }
    void SetFreeBytes(const QString& mountPoint, quint64 bytes) { m_freeBytes[mountPoint] = bytes; }

    QByteArray MountInfo() const override { return m_lines.join(QLatin1Char('\n')).toUtf8() + '\n'; }
    bool IsRemovableDevice(const QString& strDevice) const override { return m_removable.contains(strDevice); }
    bool FreeBytes(const QString& strPath, quint64* pBytes) const override
    {
        if (!m_freeBytes.contains(strPath))
            return false;
        *pBytes = m_freeBytes.value(strPath);
        return true;
    }

private:
    const platform::DriveInfoSource* m_pPrevious;
    QStringList m_lines;
    QSet<QString> m_removable;
    QMap<QString, quint64> m_freeBytes;
};
