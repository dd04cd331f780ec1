#pragma once

#include <windows.h>

#include <string>

#include "MainDlg.h"

// Reads and drives a live main dialog as a test sees it, so that the dialog keeps its members to
// itself. Cheap to make: it holds only the dialog.
class MainDlgDriver {
public:
    explicit MainDlgDriver(CMainDlg& dlg) : m_dlg(dlg) {}

    // What the window shows.
    std::wstring StatusText() const;
    StatusKind Kind() const { return m_dlg.m_statusKind; }
    std::wstring SourceLine() const;
    bool ReplaceEnabled() const { return m_dlg.m_replaceButton.IsWindowEnabled() != FALSE; }
    bool BrowseEnabled() const { return m_dlg.m_browseButton.IsWindowEnabled() != FALSE; }
    bool FolderBoxEnabled() const { return m_dlg.m_folderEdit.IsWindowEnabled() != FALSE; }
    uint32_t Dpi() const { return m_dlg.m_dpi; }

    // What the player and the program around the window do.
    void SetFolderText(const std::wstring& text) { m_dlg.m_folderEdit.SetWindowText(text.c_str()); }
    // The folder whose TXT the window offers, in place of the program's own.
    void SetProgramFolder(const std::wstring& folder) { m_dlg.m_programDir = folder; }

    // The parts themselves, for tests of their pixels, focus, fonts and workers.
    CFlatButton& ReplaceButton() const { return m_dlg.m_replaceButton; }
    CFlatButton& BrowseButton() const { return m_dlg.m_browseButton; }
    CFlatEdit& FolderBox() const { return m_dlg.m_folderEdit; }
    CStatusLine& StatusLine() const { return m_dlg.m_status; }
    CStatic& SourceInfo() const { return m_dlg.m_sourceInfo; }
    CFeedbackBar& FeedbackBar() const { return m_dlg.m_feedbackBar; }
    CFont& BodyFont() const { return m_dlg.m_bodyFont; }
    CFont& SmallFont() const { return m_dlg.m_smallFont; }
    HBRUSH CardBrush() const { return m_dlg.m_cardBrush; }
    HBRUSH BackBrush() const { return m_dlg.m_backBrush; }
    const FileQuestions& Questions() const { return m_dlg.m_questions; }
    const GameRootSearch& GameSearch() const { return m_dlg.m_gameSearch; }

private:
    CMainDlg& m_dlg;
};

inline MainDlgDriver Drive(CMainDlg& dlg)
{
    return MainDlgDriver(dlg);
}
