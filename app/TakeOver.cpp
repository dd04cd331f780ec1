#include "TakeOver.h"

#include <cwchar>
#include <vector>

#include "Elevation.h"
#include "Handle.h"
#include "resource.h"

namespace {

// How long the taken-over copy may take to close.
const DWORD kCloseWaitMs = 10000;
const size_t kLongestText = 32767;

} // namespace

bool RunsThisProgram(HANDLE process)
{
    return SameProgramFile(process, ::GetCurrentProcess());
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
    const Handle opened(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    const HANDLE process = opened.Get();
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
    return result;
}
