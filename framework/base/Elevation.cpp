#include "Elevation.h"

#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "Handle.h"
#include "SystemLibrary.h"

namespace {

const wchar_t kSystemPolicies[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// The volume and index of the process's program file: one file, whichever name or link led to it.
bool ImageIdentity(HANDLE process, BY_HANDLE_FILE_INFORMATION& identity)
{
    std::vector<wchar_t> name(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(name.size());
        if (::QueryFullProcessImageNameW(process, 0, name.data(), &size)) break;
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || name.size() >= 32768) return false;
        name.assign(name.size() * 2, L'\0');
    }
    // The image's name is a full path, so a long one needs only the prefix that lifts the limit.
    std::wstring opened = name.data();
    if (opened.size() >= MAX_PATH - 12 && opened.rfind(L"\\\\?\\", 0) != 0)
        opened = opened.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC" + opened.substr(1) : L"\\\\?\\" + opened;
    const Handle file(::CreateFileW(opened.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    return file && ::GetFileInformationByHandle(file.Get(), &identity);
}

} // namespace

bool IsProcessElevated(HANDLE process)
{
    Handle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, token.Receive())) return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read = ::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size) != FALSE;
    return !read || elevation.TokenIsElevated != 0;
}

TokenRights ThisProcessRights()
{
    TokenRights rights;
    Handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return rights;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeFull;
    DWORD size = 0;
    const bool read = ::GetTokenInformation(token.Get(), TokenElevationType, &type, sizeof(type), &size) != FALSE;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    BOOL member = TRUE;
    if (!read || !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) ||
        !::CheckTokenMembership(nullptr, sid, &member))
        return rights;
    rights.type = type;
    rights.administrator = member != FALSE;
    return rights;
}

bool SystemUacEnabled()
{
    DWORD value = 1;
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSystemPolicies, L"EnableLUA", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return true;
    return value != 0;
}

uint32_t StartElevated(HWND owner, const std::wstring& file, const std::wstring& arguments, HANDLE& process)
{
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    // The shell may hand the start to an extension that needs COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No box of the shell's own: a declined prompt or a failure is reported here.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_HIDE;
    // shell32 is loaded when first needed, not at every start.
    const auto execute = SHELL32_FUNCTION(ShellExecuteExW);
    const bool started = execute && execute(&info) != FALSE;
    const DWORD code = started ? 0 : execute ? ::GetLastError() : ERROR_MOD_NOT_FOUND;
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!started) return code != 0 ? code : ERROR_GEN_FAILURE;
    process = info.hProcess;
    return 0;
}

bool SameProgramFile(HANDLE left, HANDLE right)
{
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return ImageIdentity(left, a) && ImageIdentity(right, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}
