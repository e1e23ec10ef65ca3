/*
 * Creates, reads, tests and deletes .lnk files, and looks up the desktop and Start menu folders.
 * Links are written and read through the shell's COM link object: IShellLinkW holds the target,
 * and IPersistFile, asked of the same object, moves it to or from disk. Testing and deleting need
 * only plain file calls. Paths come in and go out with forward slashes and are turned to
 * backslashes for the system.
 */
#include "platform/shelllinks.h"
#include "platform/filechanges.h"

#include "platform/win32/widestring.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

// Links are .lnk files written and read through the shell's link object.
namespace platform {

namespace {

// COM for the calling thread for as long as the object lives; a thread that already has it (in
// either model) keeps it.
class ComScope
{
public:
    ComScope() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        // S_FALSE, for a thread that already had COM in this model, is a success too and needs its
        // own CoUninitialize. A thread in the other model gets an error, and nothing is undone.
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

template <typename Interface>
class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return m_p; }
    Interface* get() const { return m_p; }
    void** out() { return reinterpret_cast<void**>(&m_p); }

private:
    Interface* m_p = nullptr;
};

bool SomethingAt(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

QString KnownFolder(REFKNOWNFOLDERID id)
{
    // The shell allocates this string, and it has to be freed whether the call succeeds or fails;
    // CoTaskMemFree accepts null.
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(FromWide(path));
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

bool ShellLinkExists(const QString& linkPath)
{
    const DWORD attributes = ::GetFileAttributesW(LongWidePath(linkPath).c_str());
    // A folder that happens to bear the link's name does not count as a link, so RemoveShellLink
    // leaves it alone.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RemoveShellLink(const QString& linkPath)
{
    if (!ShellLinkExists(linkPath))
        return false;
    NoteFileChange(linkPath);
    return ::DeleteFileW(LongWidePath(linkPath).c_str()) != 0;
}

bool CreateShellLink(const QString& target, const QString& linkPath)
{
    const std::wstring wideLink = NativeWidePath(linkPath);
    // Whatever stands at the path, file or folder, is kept: an existing link is not replaced.
    if (SomethingAt(wideLink))
        return false;
    // Declared before the COM pointers so that it is destroyed after them: the interfaces must be
    // released before CoUninitialize.
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out())))
        return false;
    const std::wstring wideTarget = NativeWidePath(QDir::cleanPath(target));
    // The program starts in its own folder: "C:/Tools/app.exe" gives "C:\Tools".
    const std::wstring folder = NativeWidePath(QFileInfo(QDir::cleanPath(target)).path());
    if (FAILED(link->SetPath(wideTarget.c_str())) || FAILED(link->SetWorkingDirectory(folder.c_str())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
        return false;
    NoteFileChange(linkPath);
    return SUCCEEDED(file->Save(wideLink.c_str(), TRUE));
}

QString ShellLinkTarget(const QString& linkPath)
{
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out())))
        return QString();
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(NativeWidePath(linkPath).c_str(), STGM_READ)))
        return QString();
    wchar_t target[MAX_PATH * 4] = {};
    // Compared with S_OK because a link without a path returns S_FALSE, which SUCCEEDED would
    // accept. SLGP_RAWPATH leaves environment variables in the path unexpanded.
    if (link->GetPath(target, sizeof target / sizeof target[0], nullptr, SLGP_RAWPATH) != S_OK)
        return QString();
    return QDir::fromNativeSeparators(FromWide(target));
}

QString DesktopFolder()
{
    return KnownFolder(FOLDERID_Desktop);
}

QString StartMenuProgramsFolder()
{
    return KnownFolder(FOLDERID_Programs);
}

} // namespace platform
