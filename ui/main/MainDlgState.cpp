// State and commands of the main dialog: events into the state, its view, what the window does, Enter.
#include <utility>
#include <vector>

#include "Directories.h"
#include "ElevatedReplace.h"
#include "FileSystem.h"
#include "MainDlg.h"
#include "ReplaceConfig.h"
#include "SuccessDlg.h"
#include "SystemError.h"
#include "resource.h"

namespace {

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

MainWindowActions CMainDlg::Apply(const MainWindowEvent& event)
{
    MainWindowStep step = Next(m_state, event);
    const MainWindowState before = std::exchange(m_state, std::move(step.state));
    Render(before);
    return step.actions;
}

void CMainDlg::Render(const MainWindowState& before)
{
    const MainWindowView view = ViewOf(m_state);
    if (!view.drawn) return;
    // The focus leaves the controls about to be disabled first. Only a control that goes off asks
    // where the focus is: asking costs a round trip to the window server on every keystroke.
    const struct {
        CWnd& control;
        std::optional<bool> enabled;
    } controls[] = {{m_browseButton, view.browseEnabled},
                    {m_folderEdit, view.folderEnabled},
                    {m_replaceButton, view.replaceEnabled}};
    std::vector<CWnd*> leaving;
    for (const auto& c : controls) {
        if (c.enabled == false && c.control.IsWindowEnabled()) leaving.push_back(&c.control);
    }
    if (!leaving.empty()) MoveFocusOff(leaving, &m_folderEdit);
    for (const auto& c : controls) {
        if (c.enabled) EnableIfDifferent(c.control, *c.enabled);
    }
    SetTextIfDifferent(m_replaceButton, view.replaceCaption);
    if (view.sourceLine) SetTextIfDifferent(m_sourceInfo, view.sourceLine->c_str());
    if (view.status) SetStatus(view.status->kind, view.status->text.c_str());

    const bool wasWaiting = ViewOf(before).waitCursor;
    if (view.waitCursor && !wasWaiting) {
        // The dialog's pending painting is done before the work starts.
        UpdateWindow();
        BeginWaitCursor();
    } else if (!view.waitCursor && wasWaiting) {
        EndWaitCursor();
    }
    const int defaultId = view.defaultButton == DefaultButton::Replace ? IDC_REPLACE : IDC_BROWSE;
    if (LOWORD(SendMessage(DM_GETDEFID)) != defaultId) SendMessage(DM_SETDEFID, defaultId);
    if (PlacesFocus(before, m_state)) {
        FocusControl(m_replaceButton.IsWindowEnabled() ? static_cast<CWnd&>(m_replaceButton) : m_folderEdit);
    } else if (BecomesReady(before, m_state) && ::GetFocus() != m_folderEdit.GetSafeHwnd()) {
        // A player typing in the box goes on typing there.
        FocusControl(m_replaceButton);
    }
}

void CMainDlg::Perform(const MainWindowActions& actions)
{
    CarryOut(actions);
    if (actions.run != MainWindowActions::Run::Nothing) {
        RunReplacements(actions);
    } else if (actions.close) {
        EndDialog(IDCANCEL);
    }
}

void CMainDlg::CarryOut(const MainWindowActions& actions)
{
    if (actions.unblockLogOff) s_unblockShutdown(m_hWnd);
    if (actions.blockLogOff && s_blockShutdown(m_hWnd, L"正在替换配置文件…")) Apply(window_event::LogOffBlocked{});
    if (actions.waitForWorker && m_replaceWorker) {
        // The process may be ended as soon as the window answers: by then the game's file is
        // whole, old or new, with its read-only mark, and the temporary file is gone.
        ::WaitForSingleObject(m_replaceWorker, INFINITE);
        if (!m_replaceOutcome->m_strayTempPath.empty()) m_strayTemp = m_replaceOutcome->m_strayTempPath;
    }
    if (actions.askRefresh) RefreshState();
    if (actions.startSearch) {
        const HWND window = m_hWnd;
        // A dialog that is gone by then simply misses the message.
        m_gameSearch.Start([window] { ::PostMessageW(window, WM_GAMEROOTSFOUND, 0, 0); });
        // As for a folder check: a quick answer shows at once, a slow search shows "checking".
        if (m_gameSearch.Wait(s_quickAnswerMs)) {
            OnGameRootsFound();
        } else {
            Dispatch(window_event::CheckIsSlow{});
        }
    }
    if (actions.openPicker) OpenFolderPicker();
    if (actions.showFolder) {
        if (actions.choseShownFolder) {
            UseChosenFolder(*actions.showFolder);
        } else {
            SetFolderBoxText(*actions.showFolder);
        }
    }
    if (actions.save) AfxGetApp()->WriteProfileStringW(kProfileSection, kProfileEntry, actions.save->c_str());
    if (actions.showCompletion) {
        CSuccessDlg success(this);
        success.DoModal();
    }
    if (actions.errorBox) AfxMessageBox(actions.errorBox->c_str(), MB_ICONERROR);
}

void CMainDlg::RefreshState()
{
    if (!std::holds_alternative<Idle>(m_state.activity)) return;
    FileQuestion question;
    question.kind = FileQuestion::CheckFolder;
    question.source = FileSystem::AppendPath(m_programDir, kConfigFileName);
    question.text = ReadFolderText();
    m_refreshTicket = m_questions.Ask(FileQuestions::Refresh, std::move(question));
    // A quick answer shows at once, as if asked here; a slow one comes through OnFileAnswer.
    FolderFacts facts;
    if (m_questions.WaitFor(FileQuestions::Refresh, m_refreshTicket, s_quickAnswerMs, facts)) {
        Dispatch(window_event::RefreshAnswered{std::move(facts)});
    } else {
        Dispatch(window_event::CheckIsSlow{});
    }
}

void CMainDlg::AskChoice(FileQuestion question)
{
    const uint64_t ticket = m_questions.Ask(FileQuestions::Choice, std::move(question));
    FolderFacts facts;
    if (m_questions.WaitFor(FileQuestions::Choice, ticket, s_quickAnswerMs, facts)) {
        Dispatch(window_event::ChoiceAnswered{std::move(facts)});
    } else {
        // As for a typed folder: the old folder's verdict no longer stands while the new one is checked.
        Dispatch(window_event::CheckIsSlow{});
    }
}

void CMainDlg::OnFileAnswer()
{
    FolderFacts facts;
    // A refresh answer met during a replacement is dropped: its end asks again.
    if (m_questions.Take(FileQuestions::Refresh, facts)) Dispatch(window_event::RefreshAnswered{facts});
    if (m_questions.Take(FileQuestions::Choice, facts)) Dispatch(window_event::ChoiceAnswered{facts});
}

void CMainDlg::SetFolderBoxText(const std::wstring& text)
{
    const uint64_t asked = m_refreshTicket;
    m_folderEdit.SetWindowText(text.c_str());
    if (m_refreshTicket == asked) RefreshState();
}

void CMainDlg::OnFolderTextChanged()
{
    Dispatch(window_event::TextChanged{});
}

void CMainDlg::OnBrowse()
{
    Dispatch(window_event::BrowseClicked{});
}

void CMainDlg::OpenFolderPicker()
{
    const std::wstring current = ReadFolderText();
    CFolderPickerDialog picker(current.empty() ? nullptr : current.c_str(), OFN_PATHMUSTEXIST, this, 0, FALSE);
    picker.GetOFN().lpstrTitle = L"选择穿越火线游戏根目录（包含 rez 文件夹）";
    if (picker.DoModal() != IDOK) return;
    UseChosenFolder(picker.GetFolderPath().Str());
}

void CMainDlg::UseChosenFolder(const std::wstring& chosen)
{
    // A picked or dropped folder may not exist or be no game root: the refresh's answer saves
    // only a valid one.
    Apply(window_event::FolderChosen{TrimFolderText(CString(chosen.c_str()))});
    SetFolderBoxText(chosen);
}

void CMainDlg::StartGameDetection()
{
    Dispatch(window_event::SearchRequested{});
}

void CMainDlg::OnGameRootsFound()
{
    // The message of a search started before this one, or of one already taken, is no answer.
    if (!m_gameSearch.Finished() || !Detecting()) return;
    FileQuestion question;
    question.kind = FileQuestion::FirstGameRoot;
    const std::wstring root = m_gameSearch.Root();
    if (!root.empty()) question.roots.push_back(root);
    const bool any = !question.roots.empty();
    if (Apply(window_event::RootsFound{any}).askChoice) AskChoice(std::move(question));
}

void CMainDlg::OnDropFiles(HDROP drop)
{
    const std::wstring item = TakeDroppedItem(drop);
    if (item.empty()) return;
    // A dropped file stands for the folder that holds it.
    FileQuestion question;
    question.kind = FileQuestion::DroppedItem;
    question.text = item;
    if (Apply(window_event::Dropped{}).askChoice) AskChoice(std::move(question));
}

void CMainDlg::OnReplace()
{
    Dispatch(window_event::ReplaceClicked{ReadFolderText()});
}

void CMainDlg::RunReplacements(MainWindowActions actions)
{
    while (actions.run != MainWindowActions::Run::Nothing) {
        const std::wstring folder = std::get<Replacing>(m_state.activity).folder;
        actions = Apply(actions.run == MainWindowActions::Run::ElevatedRetry ? RetryElevated(folder)
                                                                             : ReplaceOnWorker(folder));
        CarryOut(actions);
        // Yes starts the retry, the next turn of this loop.
        if (actions.offerRetry) {
            actions = Apply(window_event::RetryAnswered{AskElevatedRetry(m_hWnd, *actions.offerRetry)});
            CarryOut(actions);
        }
    }
    // A scanner that kept the temporary file has most likely let go by now.
    RemoveStrayTemp();
    if (actions.close) EndDialog(IDCANCEL);
}

void CMainDlg::OnCancel()
{
    // Another copy started from now on waits for this one to end instead of showing its window.
    ::SetPropW(m_hWnd, kClosingProperty, m_hWnd);
    Dispatch(window_event::CloseAsked{});
}

void CMainDlg::RemoveStrayTemp()
{
    if (!m_strayTemp.empty() && RemoveTempFile(m_strayTemp)) m_strayTemp.clear();
}

BOOL CMainDlg::OnQueryEndSession()
{
    // Windows shows the reason while it waits for this window. The session may end all the same:
    // WM_ENDSESSION holds it until the replacement has ended.
    Dispatch(window_event::LogOffQueried{});
    return TRUE;
}

void CMainDlg::OnEndSession(bool ending)
{
    if (!ending) return;
    Dispatch(window_event::SessionEnding{});
    RemoveStrayTemp();
}

BOOL CMainDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Space press buttons (a focused one, a contact button, the dialog's default). As
    // characters they are the same codes, '\r' and ' '.
    const bool pressKey = msg->wParam == VK_RETURN || msg->wParam == VK_SPACE;
    if (Busy() && pressKey &&
        (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR)) {
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

void CMainDlg::FocusControl(CWnd& control)
{
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.GetSafeHwnd()), TRUE);
}

void CMainDlg::MoveFocusOff(const std::vector<CWnd*>& leaving, CWnd* preferred)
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
    } else if (focus) {
        PressContactButton(focus->GetSafeHwnd());
    }
}

bool CMainDlg::PressContactButton(HWND button)
{
    if (!button || ::GetParent(button) != m_feedbackBar.GetSafeHwnd()) return false;
    // A contact button opens its link as a click does.
    m_feedbackBar.SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                              reinterpret_cast<LPARAM>(button));
    return true;
}
