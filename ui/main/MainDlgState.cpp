// State and commands of the main dialog: source line, status, browse, replace, Enter.
#include "Directories.h"
#include "FileSystem.h"
#include "MainDlg.h"
#include "ReplaceConfig.h"
#include "SuccessDlg.h"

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

std::wstring CMainDlg::ReadFolderText()
{
    CString text;
    m_folderEdit.GetWindowText(text);
    // Blanks outside the quotes go first, so a pasted "  \"D:\\Game\"  " reads as the bare path.
    text.Trim();
    text.Trim(L'"');
    return text.Str();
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

void CMainDlg::RefreshState()
{
    if (!m_initialized || m_busy) return;

    FileSystem::PathStatus status;
    const bool sourcePresent =
        FileSystem::QueryStatus(FileSystem::AppendPath(m_programDir, kSourceName), status) == 0 &&
        status.kind == FileSystem::PathKind::File;
    if (sourcePresent) {
        CString line;
        line.Format(L"程序同目录文件 · %.1f KB", static_cast<double>(status.size) / 1024.0);
        SetTextIfDifferent(m_sourceInfo, line);
    } else {
        SetTextIfDifferent(m_sourceInfo, L"文件缺失：请将 TXT 与程序放在同一目录");
    }

    const std::wstring folder = ReadFolderText();
    std::wstring reason;
    const bool valid = LocateOptionDirectory(folder, reason);
    EnableIfDifferent(m_replaceButton, sourcePresent && valid);

    if (!sourcePresent) {
        SetStatus(StatusError, L"缺少 Option_SocialFunctionControl.txt，请将压缩包中的原文件放到程序同目录。");
    } else if (folder.empty()) {
        SetStatus(StatusNeutral, L"请先选择游戏根目录。");
    } else if (valid) {
        SetStatus(StatusReady, L"目录已就绪，请先关闭游戏，再点击「替换」。");
    } else {
        SetStatus(StatusError, reason.c_str());
    }
}

void CMainDlg::OnFolderTextChanged()
{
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
    m_folderEdit.SetWindowText(chosen.c_str());
    // A picked or dropped folder may not exist or be no game root: save only a valid one.
    const std::wstring folder = ReadFolderText();
    std::wstring reason;
    if (LocateOptionDirectory(folder, reason)) {
        AfxGetApp()->WriteProfileStringW(kSection, kEntry, folder.c_str());
    }
}

void CMainDlg::OnReplace()
{
    if (m_busy) return;
    m_busy = true;

    m_browseButton.EnableWindow(FALSE);
    m_folderEdit.EnableWindow(FALSE);
    m_replaceButton.EnableWindow(FALSE);
    m_replaceButton.SetWindowText(L"替换中…");
    SetStatus(StatusNeutral, L"正在替换配置文件…");
    UpdateWindow();

    const std::wstring folder = ReadFolderText();
    BeginWaitCursor();
    ReplaceOutcome outcome;
    try {
        outcome = ReplaceConfigFile(m_programDir, folder);
    } catch (...) {
        // Leave the dialog usable before the failure goes on.
        EndWaitCursor();
        m_busy = false;
        m_browseButton.EnableWindow(TRUE);
        m_folderEdit.EnableWindow(TRUE);
        m_replaceButton.SetWindowText(L"替换");
        throw;
    }
    EndWaitCursor();

    m_busy = false;
    m_browseButton.EnableWindow(TRUE);
    m_folderEdit.EnableWindow(TRUE);
    m_replaceButton.SetWindowText(L"替换");
    RefreshState();

    if (outcome.m_succeeded) {
        AfxGetApp()->WriteProfileStringW(kSection, kEntry, folder.c_str());
        SetStatus(StatusSuccess, L"替换完成，请登录游戏调整称号设置。");
        CSuccessDlg success(this);
        success.DoModal();
    } else {
        SetStatus(StatusError, outcome.m_message.c_str());
        AfxMessageBox(outcome.m_message.c_str(), MB_ICONERROR);
    }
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
