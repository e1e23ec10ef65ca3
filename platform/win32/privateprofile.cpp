#include "platform/privateprofile.h"

#include "platform/win32/widestring.h"

#include <QFileInfo>

#include <windows.h>

// The wide call is named explicitly; the name stays the one of this module.
#undef WritePrivateProfileString

// The writers are the system's own private-profile functions; the reader stays ours, since it
// reads values whole as they do, but without their length limit.
namespace platform {

namespace {

// A name without a folder would make the system use its Windows folder.
std::wstring ProfilePath(const QString& path)
{
    return NativeWidePath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path)
{
    return ::WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), ProfilePath(path).c_str()) != 0;
}

bool WritePrivateProfileStrings(const QString& section, const QVector<QPair<QString, QString>>& keyValues,
                                const QString& path)
{
    const std::wstring file = ProfilePath(path);
    bool ok = true;
    for (const auto& keyValue : keyValues)
        ok = ::WritePrivateProfileStringW(Wide(section), Wide(keyValue.first), Wide(keyValue.second), file.c_str()) &&
             ok;
    return ok;
}

} // namespace platform
