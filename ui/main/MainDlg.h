#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "Afx.h"
#include "FeedbackBar.h"
#include "FileQuestions.h"
#include "FlatButton.h"
#include "FlatEdit.h"
#include "GameDetection.h"
#include "ReplaceConfig.h"
#include "StatusLine.h"

// Kind of the status line; chooses its colour.
enum StatusKind : int32_t {
    StatusNeutral = 0,
    StatusReady = 1,
    StatusSuccess = 2,
    StatusError = 3,
};

// Posted by the detection thread when its answer is ready.
const UINT WM_GAMEROOTSFOUND = WM_APP + 1;
// Posted by the file-question worker when an answer is ready.
const UINT WM_FILEANSWER = WM_APP + 2;

// The main window: step one picks the game root, step two replaces the configuration file.
class CMainDlg : public CDialogEx {
public:
    CMainDlg();

    uint32_t m_dpi = 96;
    bool m_initialized = false;
    bool m_busy = false;
    bool m_detecting = false; // the search for the game runs in the background
    bool m_checking = false;  // the folder's check is slow: "checking" is shown until its answer
    // How long a folder check may take before the window shows "checking" instead of waiting.
    static DWORD s_quickAnswerMs;
    // Set on the window once it is closing (also while the close waits for a replacement's end):
    // another copy started meanwhile waits for this one to end instead of showing it.
    static constexpr wchar_t kClosingProperty[] = L"Qorvath.Varnelle.Closing";
    // ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy; tests swap them to see the calls.
    static BOOL(WINAPI* s_blockShutdown)(HWND window, LPCWSTR reason);
    static BOOL(WINAPI* s_unblockShutdown)(HWND window);
    // A later start asks the window with this message to come back by itself: Windows keeps that
    // start's own calls from reaching a window above its level (UIPI), but lets this one through.
    static UINT RestoreMessage();
    // ChangeWindowMessageFilterEx, looked up at run time (a stub under Wine); tests swap it.
    static BOOL(WINAPI* s_changeMessageFilter)(HWND window, UINT msg, DWORD action, PCHANGEFILTERSTRUCT change);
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

    // State and commands.
    std::wstring ReadFolderText();
    void RefreshState();
    void OnFolderTextChanged();
    void OnBrowse();
    void OnReplace();
    // The one place that sets the status line's text and kind; repaints it when either changes.
    void SetStatus(StatusKind kind, const wchar_t* text);

    // Finding the game for the player: detection at start-up, folders dropped from Explorer.
    void StartGameDetection();
    void OnGameRootsFound();
    void AcceptDroppedFolders();
    void OnDropFiles(HDROP drop);
    void UseChosenFolder(const std::wstring& chosen);

    // The folder text to start with instead of the saved one: a window taken over.
    std::optional<std::wstring> m_startText;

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
    int Scale(int value) const;
    static std::wstring TrimFolderText(CString text);
    // Sets the folder box's text; the refresh runs once, whether or not the text changed.
    void SetFolderBoxText(const std::wstring& text);
    void ShowFacts(const FolderFacts& facts);
    void ShowChecking();
    // Asks which folder a drop or the detection stands for; see ApplyChoice.
    void AskChoice(bool detection, FileQuestion question);
    void ApplyChoice(const FolderFacts& facts);
    // Runs a replacement's work on a worker thread while this thread keeps handling messages.
    ReplaceOutcome ReplaceOffThisThread(const std::function<ReplaceOutcome()>& work);
    // A replacement's start and end on the window: busy, controls disabled, the wait cursor.
    void BeginReplacing();
    void EndReplacing();
    // Success: save, status, completion dialog. Failure: status and error box, or the offer
    // to retry as administrator when allowed.
    void ShowOutcome(const ReplaceOutcome& outcome, const std::wstring& folder, bool mayOfferElevation);
    // The retry in an elevated copy of the program; `first` is the failure that led to it.
    void RetryElevated(const std::wstring& folder, const ReplaceOutcome& first);
    // A drop's or the detection's answer is awaited and the folder text has not changed since.
    bool ChoicePending() const;
    // The first verdict on the saved folder: one that is no game root any more starts detection.
    void CheckedSavedFolder(const FolderFacts& facts);
    // Before controls are disabled: moves the focus from one of them to `preferred` when that is
    // enabled, else to the next enabled tab stop.
    void MoveFocusOff(std::initializer_list<CWnd*> leaving, CWnd* preferred);
    void FocusControl(CWnd& control);
    // Tries once more to remove a temporary file that a replacement could not remove.
    void RemoveStrayTemp();

    uint64_t m_refreshTicket = 0;
    bool m_closePending = false;
    HANDLE m_replaceWorker = nullptr;             // the replacement's thread while it runs
    const ReplaceOutcome* m_replaceOutcome = nullptr; // its outcome, complete once it has ended
    bool m_blockingShutdown = false;
    std::wstring m_strayTemp; // a temporary file still to remove
    bool m_keepOutcome = false; // a replacement's outcome stays on the status line
    uint64_t m_textVersion = 0; // counts the folder box's text changes
    uint64_t m_choiceTextVersion = 0;
    bool m_choiceIsDetection = false;
    bool m_choicePending = false;
    uint64_t m_detectionTextVersion = 0;
    std::optional<std::wstring> m_savedFolder; // the saved folder until its first verdict
    std::optional<std::wstring> m_saveWhenValid; // a picked or dropped folder, saved once found valid
};
