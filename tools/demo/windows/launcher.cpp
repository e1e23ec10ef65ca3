// The demo launcher for Windows (Start.exe, renamed TLClient.exe in the installation root):
// starts path/name of the version folder path/ver that start.ini beside it names.
#include <windows.h>

#include <string>

namespace {

// The result has no trailing backslash, so main puts one in front of each name it appends.
std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// A missing file, section or key gives the fallback; main passes an empty one for ver, so an
// absent version shows as an empty string.
std::wstring PathKey(const std::wstring& ini, const wchar_t* key, const wchar_t* fallback)
{
    wchar_t value[MAX_PATH * 2] = {};
    ::GetPrivateProfileStringW(L"path", key, fallback, value, sizeof value / sizeof value[0], ini.c_str());
    return value;
}

} // namespace

int main()
{
    const std::wstring root = OwnFolder();
    const std::wstring ini = root + L"\\start.ini";
    const std::wstring version = PathKey(ini, L"ver", L"");
    if (version.empty())
        return 2;
    const std::wstring folder = root + L"\\" + version;
    const std::wstring program = folder + L"\\" + PathKey(ini, L"name", L"TLClient.exe");
    // CreateProcessW may write into its command line, so it gets a writable buffer; the quotes
    // keep a path with spaces one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The version folder becomes the client's working directory. The launcher does not wait, and
    // closing the handles leaves the client running.
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &started))
        return 3;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return 0;
}
