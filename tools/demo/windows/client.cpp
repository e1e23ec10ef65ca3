// The demo client for Windows: notes in client-started.txt beside it that it was started, with
// the version of the default.ini beside it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

} // namespace

int main()
{
    const std::wstring folder = OwnFolder();
    wchar_t version[64] = {};
    ::GetPrivateProfileStringW(L"view", L"version", L"?", version, 64, (folder + L"\\default.ini").c_str());
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    FILE* note = _wfopen((folder + L"\\client-started.txt").c_str(), L"ab");
    if (note == nullptr)
        return 1;
    std::fprintf(note, "Mirabo client %ls started %04d-%02d-%02d %02d:%02d:%02d\n", version, now.wYear, now.wMonth,
                 now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::fclose(note);
    return 0;
}
