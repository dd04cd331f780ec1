// State and commands of the main dialog: source line, status, browse, replace, Enter.
#include "Directories.h"
#include "ElevatedRetry.h"
#include "FileSystem.h"
#include "MainDlg.h"
#include "ReplaceConfig.h"
#include "SuccessDlg.h"
#include "SystemError.h"

namespace {

const wchar_t kSection[] = L"Settings";
const wchar_t kEntry[] = L"GameDirectory";
const wchar_t kSourceName[] = L"Option_SocialFunctionControl.txt";

// Sets the control's text only when it shows another one: every set costs a repaint, and an
// unchanged line would flicker on each keystroke. True when the text was set.
bool SetTextIfDifferent(CWnd& control, const wchar_t* text)
{
    const int length = static_cast<int>(wcslen(text));
    if (::GetWindowTextLengthW(control) == length) {
        CString shown;
        control.GetWindowText(shown);
        if (shown.Str() == text) return false;
    }
    control.SetWindowText(text);
    return true;
}

void EnableIfDifferent(CWnd& control, bool enable)
{
    if ((control.IsWindowEnabled() != FALSE) != enable) control.EnableWindow(enable);
}

} // namespace

// Blanks outside the quotes go first, so a pasted "  \"D:\\Game\"  " reads as the bare path.
std::wstring CMainDlg::TrimFolderText(CString text)
{
    text.Trim();
    text.Trim(L'"');
    return text.Str();
}

std::wstring CMainDlg::ReadFolderText()
{
    CString text;
    m_folderEdit.GetWindowText(text);
    return TrimFolderText(text);
}

void CMainDlg::SetStatus(StatusKind kind, const wchar_t* text)
{
    const bool recoloured = kind != m_statusKind;
    m_statusKind = kind;
    // An error is announced at once, other news when the screen reader is idle.
    m_status.SetUrgent(kind == StatusError);
    const bool retexted = SetTextIfDifferent(m_status, text);
    // The colour comes with the next paint.
    if (recoloured || retexted) m_status.InvalidateRect(nullptr, TRUE);
}

DWORD CMainDlg::s_quickAnswerMs = 100;
BOOL(WINAPI* CMainDlg::s_blockShutdown)(HWND, LPCWSTR) = ::ShutdownBlockReasonCreate;
BOOL(WINAPI* CMainDlg::s_unblockShutdown)(HWND) = ::ShutdownBlockReasonDestroy;

namespace {

struct ReplaceJob {
    std::function<ReplaceOutcome()> work;
    ReplaceOutcome outcome;
};

DWORD WINAPI ReplaceThread(void* parameter)
{
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    auto& job = *static_cast<ReplaceJob*>(parameter);
    // An exception leaving a thread ends the process; an empty message reports the failure.
    try {
        job.outcome = job.work();
    } catch (...) {
        job.outcome.m_succeeded = false;
        job.outcome.m_message.clear();
    }
    return 0;
}

} // namespace

void CMainDlg::RefreshState()
{
    if (!m_initialized || m_busy) return;
    FileQuestion question;
    question.kind = FileQuestion::CheckFolder;
    question.source = FileSystem::AppendPath(m_programDir, kSourceName);
    question.text = ReadFolderText();
    m_refreshTicket = m_questions.Ask(FileQuestions::Refresh, std::move(question));
    // A quick answer shows at once, as if asked here; a slow one comes through OnFileAnswer.
    FolderFacts facts;
    if (m_questions.WaitFor(FileQuestions::Refresh, m_refreshTicket, s_quickAnswerMs, facts)) {
        ShowFacts(facts);
    } else {
        ShowChecking();
    }
}

void CMainDlg::ShowChecking()
{
    m_checking = true;
    // A disabled button lost the focus when it was disabled; asking for the focus costs a round
    // trip to the window server on every keystroke.
    if (m_replaceButton.IsWindowEnabled()) MoveFocusOff({&m_replaceButton}, &m_folderEdit);
    EnableIfDifferent(m_replaceButton, false);
    if (!m_keepOutcome) SetStatus(StatusNeutral, L"正在检查目录…");
}

void CMainDlg::ShowFacts(const FolderFacts& facts)
{
    // The folder a drop or the detection stands for comes next: "checking" stays until then.
    if (ChoicePending()) return;
    m_checking = false;
    if (facts.sourcePresent) {
        CString line;
        line.Format(L"程序同目录文件 · %.1f KB", static_cast<double>(facts.sourceSize) / 1024.0);
        SetTextIfDifferent(m_sourceInfo, line);
    } else {
        SetTextIfDifferent(m_sourceInfo, L"文件缺失：请将 TXT 与程序放在同一目录");
    }

    const bool enable = facts.sourcePresent && facts.valid;
    if (!enable && m_replaceButton.IsWindowEnabled()) MoveFocusOff({&m_replaceButton}, &m_folderEdit);
    EnableIfDifferent(m_replaceButton, enable);

    if (!m_keepOutcome) {
        if (!facts.sourcePresent) {
            SetStatus(StatusError, L"缺少 Option_SocialFunctionControl.txt，请将压缩包中的原文件放到程序同目录。");
        } else if (facts.folder.empty()) {
            SetStatus(StatusNeutral, L"请先选择游戏根目录。");
        } else if (facts.valid) {
            SetStatus(StatusReady, L"目录已就绪，请先关闭游戏，再点击「替换」。");
        } else {
            SetStatus(StatusError, facts.reason.c_str());
        }
    }

    // A picked or dropped folder is saved only once it proved valid.
    if (m_saveWhenValid) {
        if (facts.valid && *m_saveWhenValid == facts.folder) {
            AfxGetApp()->WriteProfileStringW(kSection, kEntry, facts.folder.c_str());
        }
        m_saveWhenValid.reset();
    }
    if (m_savedFolder) CheckedSavedFolder(facts);
}

void CMainDlg::OnFileAnswer()
{
    FolderFacts facts;
    // A refresh answer met during a replacement is dropped: its end asks again.
    if (m_questions.Take(FileQuestions::Refresh, facts) && !m_busy) ShowFacts(facts);
    if (m_questions.Take(FileQuestions::Choice, facts)) ApplyChoice(facts);
}

void CMainDlg::SetFolderBoxText(const std::wstring& text)
{
    const uint64_t asked = m_refreshTicket;
    m_folderEdit.SetWindowText(text.c_str());
    if (m_refreshTicket == asked) RefreshState();
}

void CMainDlg::OnFolderTextChanged()
{
    ++m_textVersion;
    m_keepOutcome = false;
    RefreshState();
}

void CMainDlg::OnBrowse()
{
    if (m_busy) return;
    const std::wstring current = ReadFolderText();
    CFolderPickerDialog picker(current.empty() ? nullptr : current.c_str(), OFN_PATHMUSTEXIST, this, 0, FALSE);
    picker.GetOFN().lpstrTitle = L"选择穿越火线游戏根目录（包含 rez 文件夹）";
    if (picker.DoModal() != IDOK) return;
    UseChosenFolder(picker.GetFolderPath().Str());
}

void CMainDlg::UseChosenFolder(const std::wstring& chosen)
{
    // A picked or dropped folder may not exist or be no game root: the refresh's answer saves
    // only a valid one. It wins over a drop still being checked.
    m_choicePending = false;
    m_saveWhenValid = TrimFolderText(chosen);
    SetFolderBoxText(chosen);
}

ReplaceOutcome CMainDlg::ReplaceOffThisThread(const std::function<ReplaceOutcome()>& work)
{
    ReplaceJob job{work, ReplaceOutcome()};
    const HANDLE worker = ::CreateThread(nullptr, 0, ReplaceThread, &job, 0, nullptr);
    if (worker) {
        // The job lives on this stack: the wait has no bound, and the procedure's own retries end.
        m_replaceWorker = worker;
        m_replaceOutcome = &job.outcome;
        RunMessagesUntil(worker);
        m_replaceWorker = nullptr;
        m_replaceOutcome = nullptr;
        ::CloseHandle(worker);
    } else {
        // No thread to spare: replace here rather than not at all.
        ReplaceThread(&job);
    }
    if (m_blockingShutdown) {
        s_unblockShutdown(m_hWnd);
        m_blockingShutdown = false;
    }
    if (job.outcome.m_message.empty()) job.outcome.m_message = L"替换失败";
    return job.outcome;
}

void CMainDlg::BeginReplacing()
{
    m_busy = true;
    m_checking = false;
    m_keepOutcome = false;
    // An answer about a drop that comes after the replacement changes nothing.
    m_choicePending = false;

    MoveFocusOff({&m_browseButton, &m_folderEdit, &m_replaceButton}, nullptr);
    m_browseButton.EnableWindow(FALSE);
    m_folderEdit.EnableWindow(FALSE);
    m_replaceButton.EnableWindow(FALSE);
    m_replaceButton.SetWindowText(L"替换中…");
    SetStatus(StatusNeutral, L"正在替换配置文件…");
    UpdateWindow();
    BeginWaitCursor();
}

void CMainDlg::EndReplacing()
{
    EndWaitCursor();
    m_busy = false;
    m_browseButton.EnableWindow(TRUE);
    m_folderEdit.EnableWindow(TRUE);
    m_replaceButton.SetWindowText(L"替换");
    // The outcome stays on the status line until the folder text changes; the refresh
    // decides the replace button and the source line.
    m_keepOutcome = true;
    RefreshState();
    FocusControl(m_replaceButton.IsWindowEnabled() ? static_cast<CWnd&>(m_replaceButton) : m_folderEdit);
}

void CMainDlg::ShowOutcome(const ReplaceOutcome& outcome, const std::wstring& folder, bool mayOfferElevation)
{
    if (outcome.m_succeeded) {
        AfxGetApp()->WriteProfileStringW(kSection, kEntry, folder.c_str());
        SetStatus(StatusSuccess, L"替换完成，请登录游戏调整称号设置。");
        // A player who closed the window meanwhile is leaving: no completion dialog then.
        if (!m_closePending) {
            CSuccessDlg success(this);
            success.DoModal();
        }
        return;
    }
    SetStatus(StatusError, outcome.m_message.c_str());
    // A refused access may be tried again as administrator, once per click.
    if (mayOfferElevation && !m_closePending && OffersElevation(outcome, folder)) {
        if (AskElevatedRetry(m_hWnd, outcome.m_message)) RetryElevated(folder, outcome);
        return;
    }
    // Shown even when the window closes next: the game's file was not replaced.
    AfxMessageBox(outcome.m_message.c_str(), MB_ICONERROR);
}

void CMainDlg::OnReplace()
{
    if (m_busy) return;
    BeginReplacing();
    const std::wstring folder = ReadFolderText();
    const ReplaceOutcome outcome =
        ReplaceOffThisThread([this, &folder] { return ReplaceCatchingAll(m_programDir, folder); });
    EndReplacing();
    if (!outcome.m_strayTempPath.empty()) m_strayTemp = outcome.m_strayTempPath;
    ShowOutcome(outcome, folder, true);
    // A scanner that kept the temporary file has most likely let go by now.
    RemoveStrayTemp();
    if (m_closePending) {
        m_closePending = false;
        EndDialog(IDCANCEL);
    }
}

void CMainDlg::OnCancel()
{
    // Another copy started from now on waits for this one to end instead of showing its window.
    ::SetPropW(m_hWnd, kClosingProperty, m_hWnd);
    if (m_busy) {
        // Nothing may leave the game's file between two steps: close once the replacement ends.
        m_closePending = true;
        return;
    }
    CDialogEx::OnCancel();
}

void CMainDlg::RemoveStrayTemp()
{
    if (!m_strayTemp.empty() && RemoveTempFile(m_strayTemp)) m_strayTemp.clear();
}

BOOL CMainDlg::OnQueryEndSession()
{
    // Windows shows the reason while it waits for this window. The session may end all the same:
    // WM_ENDSESSION holds it until the replacement has ended.
    if (m_replaceWorker && !m_blockingShutdown) {
        m_blockingShutdown = s_blockShutdown(m_hWnd, L"正在替换配置文件…") != FALSE;
    }
    return TRUE;
}

void CMainDlg::OnEndSession(bool ending)
{
    if (!ending) return;
    if (m_replaceWorker) {
        // The process may be ended as soon as this returns: by then the game's file is whole,
        // old or new, with its read-only mark, and the temporary file is gone.
        ::WaitForSingleObject(m_replaceWorker, INFINITE);
        if (!m_replaceOutcome->m_strayTempPath.empty()) m_strayTemp = m_replaceOutcome->m_strayTempPath;
        m_closePending = true;
    }
    RemoveStrayTemp();
}

BOOL CMainDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Space press buttons (a focused one, a contact button, the dialog's default). As
    // characters they are the same codes, '\r' and ' '.
    const bool pressKey = msg->wParam == VK_RETURN || msg->wParam == VK_SPACE;
    if (m_busy && pressKey &&
        (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR)) {
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

void CMainDlg::FocusControl(CWnd& control)
{
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.GetSafeHwnd()), TRUE);
}

void CMainDlg::MoveFocusOff(std::initializer_list<CWnd*> leaving, CWnd* preferred)
{
    const auto isLeaving = [&](HWND hwnd) {
        for (CWnd* control : leaving) {
            if (control->GetSafeHwnd() == hwnd) return true;
        }
        return false;
    };
    const HWND focus = ::GetFocus();
    if (!focus || !isLeaving(focus)) return;
    if (preferred && !isLeaving(*preferred) && preferred->IsWindowEnabled()) {
        FocusControl(*preferred);
        return;
    }
    // As Tab would go, past the controls about to be disabled.
    HWND next = focus;
    for (int step = 0; step < 32; ++step) {
        next = ::GetNextDlgTabItem(m_hWnd, next, FALSE);
        if (!next || next == focus) break;
        if (!isLeaving(next) && ::IsWindowEnabled(next) && ::IsWindowVisible(next)) {
            SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
            return;
        }
    }
    ::SetFocus(m_hWnd);
}

void CMainDlg::OnOK()
{
    // Enter acts on the focused button only and never closes the dialog.
    CWnd* focus = CWnd::GetFocus();
    if (focus == &m_replaceButton && m_replaceButton.IsWindowEnabled()) {
        OnReplace();
    } else if (focus == &m_browseButton) {
        OnBrowse();
    } else if (focus && focus->GetParentHwnd() == m_feedbackBar.GetSafeHwnd()) {
        // A contact button opens its link as a click does.
        m_feedbackBar.SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                                  reinterpret_cast<LPARAM>(focus->GetSafeHwnd()));
    }
}
