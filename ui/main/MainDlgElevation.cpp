// The retry as administrator, from the error box of a replacement refused for want of rights.
#include "ElevatedRetry.h"
#include "MainDlg.h"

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
