// Controls, fonts, window size, layout and DPI of the main dialog.
#include "MainDlg.h"

#include "Colors.h"
#include "Directories.h"
#include "Dpi.h"
#include "SystemLibrary.h"
#include "UiFont.h"
#include "resource.h"

namespace {

const DWORD kStaticStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
const DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
const DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

// Control rectangles at 96 DPI: left, top, width, height.
struct Placement {
    int id;
    int left, top, width, height;
};
const Placement kLayout[] = {
    {IDC_STEP1_NUMBER, 36, 31, 24, 22}, {IDC_STEP1_TITLE, 68, 29, 480, 24},  {IDC_GAME_DIR, 36, 68, 418, 32},
    {IDC_BROWSE, 466, 68, 98, 32},      {IDC_STEP2_NUMBER, 36, 140, 24, 22}, {IDC_STEP2_TITLE, 68, 138, 480, 24},
    {IDC_FILE_NAME, 36, 174, 418, 22},  {IDC_SOURCE_INFO, 36, 198, 418, 20}, {IDC_REPLACE, 466, 177, 98, 36},
    {IDC_STATUS, 36, 234, 528, 36},     {IDC_HINT, 20, 300, 350, 21},
};

// The program icon at size x size. LoadIconWithScaleDown shrinks a larger frame where the icon
// has none of that size (125 %, 175 %) instead of enlarging a smaller one; LoadImageW stands in
// where comctl32 lacks it.
HICON LoadProgramIcon(int size)
{
    HICON icon = nullptr;
    if (SUCCEEDED(comctl::LoadIconWithScaleDown(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), size, size,
                                                &icon)))
        return icon;
    return static_cast<HICON>(
        ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

BOOL WINAPI ChangeMessageFilterOfUser32(HWND window, UINT msg, DWORD action, PCHANGEFILTERSTRUCT change)
{
    using Function = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    const auto function = SystemFunction<Function>(L"user32.dll", "ChangeWindowMessageFilterEx");
    return function ? function(window, msg, action, change) : FALSE;
}

} // namespace

BOOL(WINAPI* CMainDlg::s_changeMessageFilter)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT) = ChangeMessageFilterOfUser32;

UINT CMainDlg::RestoreMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"Qorvath.Varnelle.Restore");
    return message;
}

CMainDlg::CMainDlg() : CDialogEx(IDD_MAIN_DIALOG, nullptr)
{
    CreateSurfaceBrushes(m_backBrush, m_cardBrush);
}

BOOL CMainDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowText(kCaption);

    ModifyStyle(0, WS_CLIPCHILDREN);
    m_dpi = DpiForWindow(m_hWnd);
    ApplyIcons();
    m_programDir = GetProgramDirectory();
    if (RestoreMessage()) s_changeMessageFilter(m_hWnd, RestoreMessage(), MSGFLT_ALLOW, nullptr);

    const RECT empty{0, 0, 0, 0};
    m_stepOneNumber.Create(L"01", kStaticStyle, empty, this, IDC_STEP1_NUMBER);
    m_stepOneTitle.Create(L"选择游戏目录", kStaticStyle, empty, this, IDC_STEP1_TITLE);
    m_folderEdit.Create(kEditStyle, empty, this, IDC_GAME_DIR);
    m_folderEdit.SendMessage(EM_LIMITTEXT, 32760);
    m_folderEdit.SendMessage(EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"请选择包含 rez 文件夹的游戏根目录"));
    m_browseButton.Create(L"选择目录", kButtonStyle, empty, this, IDC_BROWSE);
    m_browseButton.SetStyle(1);
    m_browseButton.SetBackColor(UiRole::Card);
    m_stepTwoNumber.Create(L"02", kStaticStyle, empty, this, IDC_STEP2_NUMBER);
    m_stepTwoTitle.Create(L"替换称号配置", kStaticStyle, empty, this, IDC_STEP2_TITLE);
    m_fileName.Create(kConfigFileName, kStaticStyle, empty, this, IDC_FILE_NAME);
    m_sourceInfo.Create(L"", kStaticStyle, empty, this, IDC_SOURCE_INFO);
    m_replaceButton.Create(L"替换", kButtonStyle, empty, this, IDC_REPLACE);
    m_replaceButton.SetStyle(0);
    m_replaceButton.SetBackColor(UiRole::Card);
    m_status.Create(L"请先选择游戏根目录。", kStaticStyle, empty, this, IDC_STATUS);
    m_hint.Create(L"如需恢复请直接使用WeGame修复游戏功能", kStaticStyle, empty, this, IDC_HINT);
    m_feedbackBar.CreateBar(this);

    ApplyFonts();
    ApplyWindowSize();
    CenterWindow();

    // No Windows path is longer: a longer saved value is no folder, and reading it whole
    // would only slow the start.
    const size_t longestPath = 32767;
    const CString saved = AfxGetApp()->GetProfileStringW(kProfileSection, kProfileEntry, L"", longestPath);
    m_questions.Notify(m_hWnd, WM_FILEANSWER);
    // A window taken over goes on with the text it had, saved or not: the player's, which stays.
    // The detection runs with no folder to start with, or once the saved one proves no game root.
    const std::wstring start = m_startText ? *m_startText : std::wstring(saved.Str());
    const std::wstring startFolder = TrimFolderText(CString(start.c_str()));
    window_event::Initialized initialized;
    if (!startFolder.empty() && !m_startText) initialized.savedFolder = startFolder;
    Apply(initialized);
    SetFolderBoxText(start);
    AcceptDroppedFolders();
    if (startFolder.empty()) StartGameDetection();

    LayoutControls();
    // Enter replaces at once when the folder is ready.
    CFlatButton& first = ViewOf(m_state).defaultButton == DefaultButton::Replace ? m_replaceButton : m_browseButton;
    first.SetFocus();
    return FALSE;
}

void CMainDlg::ApplyIcons()
{
    // The frames drawn for this DPI's icon sizes, not one 32-pixel frame scaled by the system.
    const struct {
        WPARAM kind;
        int metric;
        CIcon& icon;
    } icons[] = {{ICON_BIG, SM_CXICON, m_bigIcon}, {ICON_SMALL, SM_CXSMICON, m_smallIcon}};
    for (const auto& i : icons) {
        HICON icon = LoadProgramIcon(SystemMetricForDpi(i.metric, m_dpi));
        if (!icon) continue;
        SendMessage(WM_SETICON, i.kind, reinterpret_cast<LPARAM>(icon));
        i.icon.Attach(icon);
    }
}

void CMainDlg::ApplyFonts()
{
    const struct {
        CFont& font;
        int height;
        int weight;
    } fonts[] = {
        {m_bodyFont, 14, FW_NORMAL},
        {m_titleFont, 15, FW_SEMIBOLD},
        {m_fileFont, 14, FW_NORMAL},
        {m_smallFont, 12, FW_NORMAL},
    };
    for (const auto& f : fonts) {
        f.font.DeleteObject();
        f.font.Attach(CreateUiFont(Scale(f.height), f.weight));
    }

    SetFont(&m_bodyFont);
    CWnd* const controls[] = {&m_stepOneNumber, &m_stepOneTitle, &m_folderEdit, &m_browseButton,
                              &m_stepTwoNumber, &m_stepTwoTitle, &m_fileName,   &m_sourceInfo,
                              &m_replaceButton, &m_status,       &m_hint};
    for (CWnd* control : controls) {
        if (control->IsWindow()) control->SetFont(&m_bodyFont);
    }
    m_stepOneTitle.SetFont(&m_titleFont);
    m_stepTwoTitle.SetFont(&m_titleFont);
    m_fileName.SetFont(&m_fileFont);
    m_sourceInfo.SetFont(&m_smallFont);
    m_hint.SetFont(&m_smallFont);
    m_feedbackBar.SetFont(&m_smallFont);

    m_browseButton.m_radius = Scale(6);
    m_replaceButton.m_radius = Scale(6);
}

SIZE CMainDlg::WindowSizeForDpi(UINT dpi) const
{
    RECT rect{0, 0, ScaleForDpi(600, dpi), ScaleForDpi(330, dpi)};
    AdjustWindowRectForDpi(&rect, GetStyle(), GetExStyle(), dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void CMainDlg::ApplyWindowSize()
{
    const SIZE size = WindowSizeForDpi(m_dpi);
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainDlg::LayoutControls()
{
    if (!m_stepOneTitle.IsWindow()) return;
    for (const Placement& p : kLayout) {
        ::SetWindowPos(::GetDlgItem(m_hWnd, p.id), nullptr, Scale(p.left), Scale(p.top), Scale(p.width),
                       Scale(p.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_feedbackBar.Reposition(Scale(580), Scale(320), static_cast<int>(m_dpi));
    InvalidateRect(nullptr, FALSE);
}

void CMainDlg::OnSize(UINT type, int, int)
{
    Default();
    if (m_state.Initialized() && type != SIZE_MINIMIZED) LayoutControls();
}

LRESULT CMainDlg::OnDpiChanged(WPARAM wParam, LPARAM lParam)
{
    m_dpi = HIWORD(wParam);
    ApplyIcons();
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyFonts();
    ApplyWindowSize();
    LayoutControls();
    return 0;
}

LRESULT CMainDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (ChangesColors(msg)) RecolorDialog(m_hWnd, m_backBrush, m_cardBrush);
    if (msg != 0 && msg == RestoreMessage()) {
        // Restored, and in front with the box or dialog that is up, as a start at this level does;
        // asked for first, as the restore makes this window its own last active one.
        const HWND popup = ::GetLastActivePopup(m_hWnd);
        if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
        ::SetForegroundWindow(popup ? popup : m_hWnd);
        return 0;
    }
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND: {
        CDC dc(reinterpret_cast<HDC>(wParam));
        return OnEraseBkgnd(&dc);
    }
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_BROWSE && HIWORD(wParam) == BN_CLICKED) {
            OnBrowse();
            return 0;
        }
        if (LOWORD(wParam) == IDC_REPLACE && HIWORD(wParam) == BN_CLICKED) {
            OnReplace();
            return 0;
        }
        if (LOWORD(wParam) == IDC_GAME_DIR && HIWORD(wParam) == EN_CHANGE) {
            OnFolderTextChanged();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && PressContactButton(reinterpret_cast<HWND>(lParam))) return 0;
        break;
    case WM_GETDPISCALEDSIZE:
        // Windows then suggests the size this window takes, so it neither jumps nor flips back
        // while dragged between monitors.
        *reinterpret_cast<SIZE*>(lParam) = WindowSizeForDpi(static_cast<UINT>(wParam));
        return TRUE;
    case WM_DPICHANGED:
        return OnDpiChanged(wParam, lParam);
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_GAMEROOTSFOUND:
        OnGameRootsFound();
        return 0;
    case WM_FILEANSWER:
        OnFileAnswer();
        return 0;
    case WM_SETCURSOR:
        // The wait cursor set when a replacement starts would give way to the next cursor
        // request, as messages keep flowing.
        if (ViewOf(m_state).waitCursor) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession();
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        return 0;
    case WM_DESTROY:
        m_questions.Notify(nullptr, 0);
        ::RemovePropW(m_hWnd, kClosingProperty);
        RemoveStrayTemp();
        break;
    default:
        break;
    }
    // WM_CTLCOLOR* reach OnCtlColor through the base.
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
