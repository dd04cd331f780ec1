#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Afx.h"
#include "Dpi.h"
#include "FeedbackBar.h"
#include "FileQuestions.h"
#include "FlatButton.h"
#include "FlatEdit.h"
#include "GameDetection.h"
#include "MainWindowState.h"
#include "ReplaceConfig.h"
#include "StatusLine.h"

// Posted by the detection thread when its answer is ready.
const UINT WM_GAMEROOTSFOUND = WM_APP + 1;
// Posted by the file-question worker when an answer is ready.
const UINT WM_FILEANSWER = WM_APP + 2;

// The main window: step one picks the game root, step two replaces the configuration file.
// Asks the player whether to retry as administrator, in a box with the UAC shield; true for yes.
bool AskElevatedRetry(HWND owner, const std::wstring& message);
// TaskDialogIndirect of comctl32, which that box is shown with; tests read its record through it.
extern HRESULT (*g_showTaskDialog)(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verification);

class CMainDlg : public CDialogEx {
public:
    CMainDlg();

    // What the window is doing; see MainWindowState.h. Changed only through Apply.
    const MainWindowState& State() const { return m_state; }
    bool Busy() const { return m_state.Busy(); }         // a replacement runs
    bool Checking() const { return m_state.Checking(); } // "checking" is shown until the answer
    bool Detecting() const { return m_state.Detecting(); } // the search for the game goes on
    // How long a folder check may take before the window shows "checking" instead of waiting.
    static DWORD s_quickAnswerMs;
    // Set on the window once it is closing (also while the close waits for a replacement's end):
    // another copy started meanwhile waits for this one to end instead of showing it.
    static constexpr wchar_t kClosingProperty[] = L"Qorvath.Varnelle.Closing";
    // The window's caption (the .rc gives the template the same), by which a second start finds it.
    static constexpr wchar_t kCaption[] = L"Varnelle - Qorvath";
    // Where the game root in use is saved in the profile.
    static constexpr wchar_t kProfileSection[] = L"Settings";
    static constexpr wchar_t kProfileEntry[] = L"GameDirectory";
    // ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy; tests swap them to see the calls.
    static BOOL(WINAPI* s_blockShutdown)(HWND window, LPCWSTR reason);
    static BOOL(WINAPI* s_unblockShutdown)(HWND window);
    // A later start asks the window with this message to come back by itself: Windows keeps that
    // start's own calls from reaching a window above its level (UIPI), but lets this one through.
    static UINT RestoreMessage();
    // ChangeWindowMessageFilterEx, looked up at run time (a stub under Wine); tests swap it.
    static BOOL(WINAPI* s_changeMessageFilter)(HWND window, UINT msg, DWORD action, PCHANGEFILTERSTRUCT change);

    // State and commands.
    std::wstring ReadFolderText();
    void RefreshState();
    void OnFolderTextChanged();
    void OnBrowse();
    void OnReplace();
    // Sets the status line's text and kind; repaints it when either changes. The state's view
    // comes through here.
    void SetStatus(StatusKind kind, const wchar_t* text);

    // Finding the game for the player: detection at start-up, folders dropped from Explorer.
    void StartGameDetection();
    void OnGameRootsFound();
    void OnDropFiles(HDROP drop);
    // A picked or dropped folder: shown, and saved once its verdict finds it valid.
    void UseChosenFolder(const std::wstring& chosen);

    // The folder text to start with instead of the saved one: a window taken over. Before the
    // window is made.
    void StartWith(std::optional<std::wstring> text) { m_startText = std::move(text); }

    // Answers of the file questions that came after the short wait.
    void OnFileAnswer();

    // Log-off and shutdown: a replacement under way is finished before the session may end.
    BOOL OnQueryEndSession();
    void OnEndSession(bool ending);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Escape, the close box, Alt+F4 and WM_CLOSE: during a replacement the close waits for its end.
    void OnCancel() override;
    // During a replacement no key acts on a control: nothing opens or starts meanwhile.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Painting and colours.
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    // Layout and DPI.
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
    void ApplyIcons();
    void ApplyFonts();
    void ApplyWindowSize();
    void LayoutControls();
    // The window size whose client area is the dialog's at dpi.
    SIZE WindowSizeForDpi(UINT dpi) const;

private:
    // Tests read and drive the window through it.
    friend class MainDlgDriver;

    uint32_t m_dpi = 96;
    StatusKind m_statusKind = StatusNeutral;
    std::wstring m_programDir;
    CBrush m_backBrush;
    CBrush m_cardBrush;
    CFont m_bodyFont;
    CFont m_titleFont;
    CFont m_fileFont;
    CFont m_smallFont;
    CIcon m_bigIcon;
    CIcon m_smallIcon;
    CStatic m_stepOneNumber;
    CStatic m_stepOneTitle;
    CStatic m_stepTwoNumber;
    CStatic m_stepTwoTitle;
    CStatic m_fileName;
    CStatic m_sourceInfo;
    CStatusLine m_status;
    CStatic m_hint;
    CFlatEdit m_folderEdit;
    CFlatButton m_browseButton;
    CFlatButton m_replaceButton;
    CFeedbackBar m_feedbackBar;
    GameRootSearch m_gameSearch;
    FileQuestions m_questions;
    std::optional<std::wstring> m_startText;

    int Scale(int value) const { return ScaleForDpi(value, m_dpi); }
    static std::wstring TrimFolderText(CString text);
    // The one way the state changes: the transition, then the view of the new state. Gives what
    // the window does next; Perform carries it out.
    MainWindowActions Apply(const MainWindowEvent& event);
    void Dispatch(const MainWindowEvent& event) { Perform(Apply(event)); }
    void Perform(const MainWindowActions& actions);
    // The actions that start no replacement and end nothing, in their order.
    void CarryOut(const MainWindowActions& actions);
    // Turns the state into what the player sees: status line, source line, enabled controls,
    // caption, focus and cursor. `before` is the state it replaces.
    void Render(const MainWindowState& before);
    // Sets the folder box's text; the refresh runs once, whether or not the text changed.
    void SetFolderBoxText(const std::wstring& text);
    // Asks which folder a drop or the detection stands for; the answer comes as ChoiceAnswered.
    void AskChoice(FileQuestion question);
    // The plain replacement and the retry as administrator, one after the other while the
    // player asks for it; a close asked meanwhile is carried out once, at the end.
    void RunReplacements(MainWindowActions actions);
    // The worker of the plain replacement and of the retry, from its start to its end.
    window_event::WorkerEnded ReplaceOnWorker(const std::wstring& folder);
    window_event::WorkerEnded RetryElevated(const std::wstring& folder);
    // Runs a replacement's work on a worker thread while this thread keeps handling messages.
    ReplaceOutcome ReplaceOffThisThread(const std::function<ReplaceOutcome()>& work);
    void OpenFolderPicker();
    // Drops from Explorer, also into an elevated window.
    void AcceptDroppedFolders();
    // The first dropped item; frees the drop. Empty when there is none.
    static std::wstring TakeDroppedItem(HDROP drop);
    // Before controls are disabled: moves the focus from one of them to `preferred` when that is
    // enabled, else to the next enabled tab stop.
    void MoveFocusOff(const std::vector<CWnd*>& leaving, CWnd* preferred);
    // Enter on a contact button reaches the dialog: the bar opens its link. False for any other window.
    bool PressContactButton(HWND button);
    void FocusControl(CWnd& control);
    // Tries once more to remove a temporary file that a replacement could not remove.
    void RemoveStrayTemp();

    MainWindowState m_state;
    uint64_t m_refreshTicket = 0;
    HANDLE m_replaceWorker = nullptr;             // the replacement's thread while it runs
    const ReplaceOutcome* m_replaceOutcome = nullptr; // its outcome, complete once it has ended
    std::wstring m_strayTemp; // a temporary file still to remove
};
