// The retry as administrator, from the error box of a replacement refused for want of rights.
#include <windows.h>

#include <commctrl.h>

#include "CommonControls.h"
#include "ElevatedReplace.h"
#include "MainDlg.h"

namespace {

const int kRetryButton = 100;
// What the player needs to hear first: why the box is there, and that its button is the way on.
const wchar_t kRetryInstruction[] = L"游戏装在受保护的文件夹里，需要管理员权限才能替换。";

HRESULT CALLBACK OfferCallback(HWND hwnd, UINT notification, WPARAM, LPARAM, LONG_PTR)
{
    // The shield, as Windows marks every action that asks for an administrator.
    if (notification == TDN_CREATED) ::SendMessageW(hwnd, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, kRetryButton, TRUE);
    return S_OK;
}

bool AskWithBox(HWND owner, const std::wstring& message)
{
    // Comctl32 of version 6, as the manifest asks for; where only an older one loads, the
    // plain box asks instead.
    const wchar_t* title = AfxGetApp() ? AfxGetApp()->m_pszAppName : L"";
    const TASKDIALOG_BUTTON buttons[] = {{kRetryButton, L"以管理员身份重试"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    config.pszWindowTitle = title;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = kRetryInstruction;
    config.pszContent = message.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = kRetryButton;
    config.pfCallback = OfferCallback;
    int pressed = 0;
    if (SUCCEEDED(g_showTaskDialog(&config, &pressed, nullptr, nullptr))) return pressed == kRetryButton;
    const std::wstring asked = std::wstring(kRetryInstruction) + L"\n\n" + message + L"\n\n以管理员身份重试？";
    return ::MessageBoxW(owner, asked.c_str(), title, MB_YESNO | MB_ICONERROR) == IDYES;
}

} // namespace

HRESULT (*g_showTaskDialog)(const TASKDIALOGCONFIG*, int*, int*, BOOL*) = comctl::TaskDialogIndirect;

bool AskElevatedRetry(HWND owner, const std::wstring& message)
{
    return g_elevationSeams.ask ? g_elevationSeams.ask(owner, message) : AskWithBox(owner, message);
}

window_event::WorkerEnded CMainDlg::RetryElevated(const std::wstring& folder)
{
    window_event::WorkerEnded ended;
    const HWND owner = m_hWnd;
    // The prompt, the copy's start and its wait, off this thread as a replacement is: the window
    // keeps answering, and a close waits for the copy.
    const ReplaceOutcome outcome = ReplaceOffThisThread([owner, &folder, &ended] {
        ElevatedResult result = ReplaceElevated(owner, folder);
        ended.declined = result.declined;
        return result.outcome;
    });
    ended.succeeded = outcome.m_succeeded;
    ended.message = outcome.m_message;
    return ended;
}
