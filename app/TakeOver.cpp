#include "TakeOver.h"

#include <cwchar>
#include <vector>

#include "ElevatedRetry.h"
#include "resource.h"

namespace {

// How long the taken-over copy may take to close.
const DWORD kCloseWaitMs = 10000;
const size_t kLongestText = 32767;

std::wstring ImagePath(HANDLE process)
{
    std::wstring path(kLongestText + 1, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, &path[0], &size)) return L"";
    path.resize(size);
    return path;
}

bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
{
    if (path.empty()) return false;
    // No access beyond its attributes, and every sharing mode: a running image is open already.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL got = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    return got != FALSE;
}

} // namespace

bool RunsThisProgram(HANDLE process)
{
    BY_HANDLE_FILE_INFORMATION theirs{};
    BY_HANDLE_FILE_INFORMATION ours{};
    return FileIdentity(ImagePath(process), theirs) && FileIdentity(ImagePath(::GetCurrentProcess()), ours) &&
           theirs.dwVolumeSerialNumber == ours.dwVolumeSerialNumber &&
           theirs.nFileIndexHigh == ours.nFileIndexHigh && theirs.nFileIndexLow == ours.nFileIndexLow;
}

bool ReadFolderBoxText(HWND box, std::wstring& text)
{
    std::vector<wchar_t> buffer(kLongestText + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(box, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                               SMTO_ABORTIFHUNG, 2000, &copied))
        return false;
    // Neither the count it answers nor a terminator is trusted.
    const size_t length = wcsnlen(buffer.data(), copied < kLongestText ? copied : kLongestText);
    text.assign(buffer.data(), length);
    return true;
}

TakeOver TakeOverRunningCopy(HWND window, std::wstring& text)
{
    if (!IsProcessElevated(::GetCurrentProcess())) return TakeOver::Declined;
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return TakeOver::NotOurs;
    TakeOver result = TakeOver::NotOurs;
    if (RunsThisProgram(process)) {
        result = TakeOver::Declined;
        // Only an idle window without those rights: a box, the picker, the completion dialog or a
        // replacement leaves it disabled, and an elevated one has nothing to gain.
        const HWND folderBox = ::GetDlgItem(window, IDC_GAME_DIR);
        if (!IsProcessElevated(process) && ::IsWindowEnabled(window) && folderBox &&
            ::IsWindowEnabled(folderBox) && ReadFolderBoxText(folderBox, text)) {
            // As its close box does: a replacement begun meanwhile ends first.
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            if (::WaitForSingleObject(process, kCloseWaitMs) == WAIT_OBJECT_0) result = TakeOver::Done;
        }
    }
    ::CloseHandle(process);
    return result;
}
