#pragma once

#include <cstdint>
#include <string>

#include "Afx.h"
#include "FeedbackBar.h"
#include "FlatButton.h"
#include "FlatEdit.h"
#include "GameDetection.h"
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

// The main window: step one picks the game root, step two replaces the configuration file.
class CMainDlg : public CDialogEx {
public:
    CMainDlg();

    uint32_t m_dpi = 96;
    bool m_initialized = false;
    bool m_busy = false;
    bool m_detecting = false; // the search for the game runs in the background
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

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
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
};
