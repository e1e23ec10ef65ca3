#pragma once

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

inline QString FromWide(const wchar_t* text)
{
    return text != nullptr ? QString::fromWCharArray(text) : QString();
}

inline QString FromWide(const wchar_t* text, int length)
{
    return QString::fromWCharArray(text, length);
}

} // namespace platform
