// The retry as administrator, from the error box of a replacement refused for want of rights.
#include "ElevatedRetry.h"
#include "MainDlg.h"

void CMainDlg::RetryElevated(const std::wstring& folder, const ReplaceOutcome& first)
{
    BeginReplacing();
    bool declined = false;
    const HWND owner = m_hWnd;
    // The prompt, the copy's start and its wait, off this thread as a replacement is: the window
    // keeps answering, and a close waits for the copy.
    const ReplaceOutcome outcome = ReplaceOffThisThread([owner, &folder, &declined] {
        ElevatedResult result = ReplaceElevated(owner, folder);
        declined = result.declined;
        return result.outcome;
    });
    EndReplacing();
    if (declined) {
        // The player said no: nothing happened, and no further box.
        SetStatus(StatusError, first.m_message.c_str());
        return;
    }
    ShowOutcome(outcome, folder, false);
}
