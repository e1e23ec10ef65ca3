// Prints the target of each shell link given, as the shell's link object reads it: the demo
// shows with it that the links the updater made resolve.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

// UTF-8 on standard output, whatever the console's code page.
void PrintUtf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool PrintTarget(const wchar_t* linkPath)
{
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH * 4] = {};
    const bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                    SUCCEEDED(file->Load(linkPath, STGM_READ)) &&
                    link->GetPath(target, sizeof target / sizeof target[0], nullptr, SLGP_RAWPATH) == S_OK;
    if (file != nullptr)
        file->Release();
    link->Release();
    PrintUtf8(std::wstring(linkPath) + (ok ? L" -> " + std::wstring(target) : std::wstring(L": no link")) + L"\n");
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int failed = 0;
    for (int i = 1; i < argc; ++i)
        failed += PrintTarget(argv[i]) ? 0 : 1;
    ::CoUninitialize();
    return failed;
}
