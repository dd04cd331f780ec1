#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>

namespace {

std::wstring TempRoot()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring path(buffer, n);
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// Whether a folder lists the name, a dangling link included.
bool Listed(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return true;
}

// Wine's RemoveDirectoryW on a Unix link removes an empty target folder and keeps the link:
// under Wine a link goes through the Unix side.
void RemoveLink(const std::wstring& path)
{
    const std::wstring unixPath = UnixPathOf(path);
    if (unixPath.empty()) {
        if (!DeleteFileW(path.c_str())) {
            RemoveDirectoryW(path.c_str());
        }
        return;
    }
    if (StartProcess(L"/bin/rm -f " + Quoted(unixPath))) {
        WaitFor([&] { return !Listed(path); });
    }
}

} // namespace

ScratchFolder::ScratchFolder()
{
    static unsigned counter = 0;
    const std::wstring root = TempRoot();
    for (;;) {
        m_path =
            root + L"\\varnelle-replace-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(m_path.c_str(), nullptr)) {
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot create a scratch folder, code " << GetLastError();
            return;
        }
    }
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(m_path);
}

void MakeFolders(const std::wstring& path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            const std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(FileSystem::LongPathForm(part).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                ADD_FAILURE() << "cannot create a folder, code " << GetLastError();
                return;
            }
        }
    }
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    const HANDLE h = CreateFileW(FileSystem::LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "code " << GetLastError();
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(ok && written == bytes.size());
}

std::string ReadBytes(const std::wstring& path)
{
    const HANDLE h =
        CreateFileW(FileSystem::LongPathForm(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got != 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(h);
    return bytes;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(FileSystem::LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& given)
{
    const std::wstring path = FileSystem::LongPathForm(given);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(path);
        return;
    }
    {
        WIN32_FIND_DATAW data;
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") {
                    RemoveTree(path + L"\\" + name);
                }
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> NamesStartingWith(const std::wstring& folder, const std::wstring& prefix)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(FileSystem::LongPathForm(folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L".." && name.size() >= prefix.size() &&
            CompareStringOrdinal(name.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                 static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool RunningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

std::wstring SystemText(uint32_t code)
{
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return text;
}

std::wstring SystemTextBeforeCode(uint32_t code)
{
    std::wstring text = SystemText(code);
    if (!text.empty() && (text.back() == L'。' || text.back() == L'.')) {
        text.pop_back();
    }
    return text;
}

std::wstring UnixPathOf(const std::wstring& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return std::wstring();
    }
    char* name = unixName(path.c_str());
    if (name == nullptr) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) {
        MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], n);
    }
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

bool StartProcess(const std::wstring& commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void SleepBriefly()
{
    Sleep(20);
}

MadeLink::MadeLink(const std::wstring& link, const std::wstring& target, LinkKind kind) : m_link(link)
{
    const bool symbolic = kind == LinkKind::Symbolic;
    // Under Wine a Unix link to a file shows no attribute of a link.
    const auto made = [&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    const DWORD folderFlag =
        targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ? SYMBOLIC_LINK_FLAG_DIRECTORY
            : 0;
    // Wine's CreateSymbolicLinkW reports success without making anything: check the result.
    const BOOL called = symbolic ? CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                                       folderFlag | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
                                 : CreateHardLinkW(link.c_str(), target.c_str(), nullptr);
    if (called && made()) {
        m_ok = true;
        return;
    }
    const std::wstring unixLink = UnixPathOf(link);
    const std::wstring unixTarget = UnixPathOf(target);
    if (unixLink.empty() || unixTarget.empty()) {
        return;
    }
    // Wine starts a Unix program through CreateProcessW.
    if (StartProcess(std::wstring(symbolic ? L"/bin/ln -s " : L"/bin/ln ") + Quoted(unixTarget) + L" " +
                     Quoted(unixLink))) {
        m_ok = WaitFor(made);
    }
}

MadeLink::~MadeLink()
{
    if (m_ok) {
        RemoveLink(m_link);
    }
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::wstring& path)
{
    wchar_t buffer[32768];
    const DWORD n = GetCurrentDirectoryW(32768, buffer);
    m_previous.assign(buffer, n);
    EXPECT_TRUE(SetCurrentDirectoryW(path.c_str())) << "code " << GetLastError();
}

CurrentDirectoryScope::~CurrentDirectoryScope()
{
    SetCurrentDirectoryW(m_previous.c_str());
}

std::wstring OwnFolder()
{
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, &name[0], 32768));
    return name.substr(0, name.rfind(L'\\'));
}

std::string Narrow(const std::wstring& text)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}
