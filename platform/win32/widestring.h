#pragma once

#include <QDir>
#include <QString>

#include <string>

// QString holds UTF-16, as the wide Windows calls do: the conversions are lossless both ways.
namespace platform {

inline const wchar_t* Wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// A path in the system's own spelling (backslashes), for the wide calls.
inline std::wstring NativeWidePath(const QString& path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return native.toStdWString();
}

// A path for the file-system calls: beyond the classic limit of 260 characters an absolute path
// takes the "\\?\" form, which the wide calls accept up to 32,767 characters (it turns off the
// system's own clean-up of the name, which is done here first).
inline std::wstring LongWidePath(const QString& path)
{
    constexpr int kClassicLimit = 240; // below MAX_PATH, with room for the 12 of a folder's 8.3 name
    if (path.size() < kClassicLimit)
        return NativeWidePath(path);
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QLatin1String("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    if (native.size() >= 3 && native.at(1) == QLatin1Char(':') && native.at(2) == QLatin1Char('\\'))
        return (QStringLiteral("\\\\?\\") + native).toStdWString();
    return native.toStdWString();
}

inline QString FromWide(const wchar_t* text)
{
    return text != nullptr ? QString::fromWCharArray(text) : QString();
}

inline QString FromWide(const wchar_t* text, int length)
{
    return QString::fromWCharArray(text, length);
}

} // namespace platform
