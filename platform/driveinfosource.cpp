#include "platform/drives.h"

// The replaceable source of the drive queries, the same on every platform.
namespace platform {

namespace {

const DriveInfoSource* g_pDriveInfoSource = nullptr;

} // namespace

void SetDriveInfoSource(const DriveInfoSource* pSource)
{
    g_pDriveInfoSource = pSource;
}

const DriveInfoSource& CurrentDriveInfoSource()
{
    static const SystemDriveInfo systemInfo;
    return g_pDriveInfoSource != nullptr ? *g_pDriveInfoSource : systemInfo;
}

bool DriveFreeBytes(const QString& strPath, quint64* pBytes)
{
    return CurrentDriveInfoSource().FreeBytes(strPath, pBytes);
}

} // namespace platform
