#include "SuccessDlg.h"

#include <algorithm>

#include "AccessibleProps.h"
#include "Colors.h"
#include "Dpi.h"
#include "UiFont.h"
#include "GdiPlus.h"
#include "RoundedRect.h"
#include "resource.h"

namespace {

const wchar_t kTitle[] = L"称号设置开关已打开";
const wchar_t kBody[] = L"请登录游戏调整，调整后使用WeGame自带修复功能即可。";
} // namespace

CSuccessDlg::CSuccessDlg(CWnd* parent) : CDialogEx(IDD_SUCCESS_DIALOG, parent)
{
    CreateSurfaceBrushes(m_backBrush, m_cardBrush);
}

int CSuccessDlg::Scale(int value) const
{
    return ScaleForDpi(value, m_dpi);
}

BOOL CSuccessDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowText(L"替换完成");
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_dpi = DpiForWindow(m_hWnd);

    const RECT placeholder{0, 0, 1, 1};
    const DWORD labelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    m_titleLabel.Create(kTitle, labelStyle, placeholder, this, IDC_SUCCESS_TITLE);
    m_bodyLabel.Create(kBody, labelStyle, placeholder, this, IDC_SUCCESS_BODY);
    m_okButton.Create(L"知道了", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, placeholder, this, IDOK);
    m_okButton.SetStyle(0);
    m_okButton.SetBackColor(UiRole::Card);

    ApplyFonts();
    ApplyWindowSize();
    m_initialized = true;
    LayoutControls();
    CenterWindow(GetParent());
    // The focus rests on the button, so a screen reader reads the body text with it.
    SetAccessibleDescription(m_okButton, kBody);
    m_okButton.SetFocus();
    return FALSE;
}

void CSuccessDlg::ApplyFonts()
{
    m_titleFont.DeleteObject();
    m_titleFont.Attach(CreateUiFont(Scale(18), FW_SEMIBOLD));
    m_bodyFont.DeleteObject();
    m_bodyFont.Attach(CreateUiFont(Scale(14), FW_NORMAL));

    SetFont(&m_bodyFont);
    if (m_titleLabel.IsWindow()) m_titleLabel.SetFont(&m_titleFont);
    if (m_bodyLabel.IsWindow()) m_bodyLabel.SetFont(&m_bodyFont);
    if (m_okButton.IsWindow()) m_okButton.SetFont(&m_bodyFont);
    m_okButton.m_radius = Scale(6);
}

int CSuccessDlg::BodyHeightForDpi(HFONT bodyFont, UINT dpi)
{
    int measured = 0;
    {
        CClientDC dc(this);
        HGDIOBJ previous = dc.SelectObject(bodyFont);
        RECT rect{0, 0, ScaleForDpi(340, dpi), 0};
        dc.DrawText(kBody, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        dc.SelectObject(previous);
        measured = rect.bottom - rect.top;
    }
    return std::max(ScaleForDpi(36, dpi), measured + ScaleForDpi(2, dpi));
}

int CSuccessDlg::ClientHeightForDpi(UINT dpi, int bodyHeight)
{
    return std::max(ScaleForDpi(200, dpi), ScaleForDpi(166, dpi) + bodyHeight);
}

SIZE CSuccessDlg::WindowSizeForDpi(UINT dpi, int clientHeight) const
{
    RECT rect{0, 0, ScaleForDpi(420, dpi), clientHeight};
    AdjustWindowRectForDpi(&rect, GetStyle(), GetExStyle(), dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void CSuccessDlg::ApplyWindowSize()
{
    m_bodyHeight = BodyHeightForDpi(static_cast<HFONT>(m_bodyFont.GetSafeHandle()), m_dpi);
    m_clientHeight = ClientHeightForDpi(m_dpi, m_bodyHeight);
    const SIZE size = WindowSizeForDpi(m_dpi, m_clientHeight);
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE CSuccessDlg::OnGetDpiScaledSize(UINT dpi)
{
    // The body wraps differently at another DPI: measure it with that DPI's font.
    CFont bodyFont;
    bodyFont.Attach(CreateUiFont(ScaleForDpi(14, dpi), FW_NORMAL));
    return WindowSizeForDpi(dpi, ClientHeightForDpi(dpi, BodyHeightForDpi(bodyFont, dpi)));
}

void CSuccessDlg::LayoutControls()
{
    if (!m_titleLabel.IsWindow()) return;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    m_titleLabel.SetWindowPos(nullptr, Scale(88), Scale(34), Scale(284), Scale(30), flags);
    m_bodyLabel.SetWindowPos(nullptr, Scale(40), Scale(82), Scale(340), m_bodyHeight, flags);
    m_okButton.SetWindowPos(nullptr, Scale(264), Scale(100) + m_bodyHeight, Scale(116), Scale(38), flags);
    InvalidateRect(nullptr, FALSE);
}

void CSuccessDlg::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, UiColor(UiRole::Background));

    const int inset = Scale(16);
    const RECT card{inset, inset, client.right - inset, client.bottom - inset};
    PaintRoundedRect(&dc, card, Scale(12), UiColor(UiRole::Card), UiColor(UiRole::CardBorder),
                     UiColor(UiRole::Background), 1.0f);

    gp::Graphics graphics;
    gp::GdipCreateFromHDC(dc.GetSafeHdc(), graphics.out());
    gp::GdipSetSmoothingMode(graphics.get(), gp::SmoothingModeAntiAlias);
    gp::GdipSetPixelOffsetMode(graphics.get(), gp::PixelOffsetModeHalf);

    gp::Brush badge;
    gp::GdipCreateSolidFill(gp::ToArgb(UiColor(UiRole::BadgeFill)), reinterpret_cast<gp::GpSolidFill**>(badge.out()));
    const auto f = [this](int value) { return static_cast<gp::REAL>(Scale(value)); };
    gp::GdipFillEllipse(graphics.get(), badge.get(), f(40), f(31), f(36), f(36));

    gp::Pen check;
    gp::GdipCreatePen1(gp::ToArgb(UiColor(UiRole::BadgeMark)), static_cast<gp::REAL>(m_dpi) * 2.5f / 96.0f,
                       gp::UnitWorld, check.out());
    gp::GdipSetPenStartCap(check.get(), gp::LineCapRound);
    gp::GdipSetPenEndCap(check.get(), gp::LineCapRound);
    gp::GdipSetPenLineJoin(check.get(), gp::LineJoinRound);
    const gp::PointF points[3] = {{f(50), f(49)}, {f(56), f(55)}, {f(67), f(43)}};
    gp::GdipDrawLines(graphics.get(), check.get(), points, 3);
}

HBRUSH CSuccessDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG) return m_backBrush;
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(UiColor(UiRole::Card));
        const bool title = wnd && wnd->GetDlgCtrlID() == IDC_SUCCESS_TITLE;
        dc->SetTextColor(UiColor(title ? UiRole::Text : UiRole::SecondaryText));
        return m_cardBrush;
    }
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

void CSuccessDlg::OnSize(UINT type, int, int)
{
    Default();
    if (m_initialized && type != SIZE_MINIMIZED) LayoutControls();
}

LRESULT CSuccessDlg::OnDpiChanged(WPARAM wParam, LPARAM lParam)
{
    m_dpi = HIWORD(wParam);
    if (m_dpi == 0) m_dpi = 96;
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ApplyFonts();
    ApplyWindowSize();
    LayoutControls();
    return 0;
}

BOOL CSuccessDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape end the dialog whatever has the focus, before the dialog manager sees them.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnOK();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        OnCancel();
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

void CSuccessDlg::OnOK()
{
    EndDialog(IDOK);
}

void CSuccessDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CSuccessDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (ChangesColors(msg)) RecolorDialog(m_hWnd, m_backBrush, m_cardBrush);
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK(); // OnBnClickedOk
            return 0;
        }
        break;
    case WM_GETDPISCALEDSIZE:
        // Windows then suggests the size this window takes, so it does not jump.
        *reinterpret_cast<SIZE*>(lParam) = OnGetDpiScaledSize(static_cast<UINT>(wParam));
        return TRUE;
    case WM_DPICHANGED:
        return OnDpiChanged(wParam, lParam);
    case WM_DESTROY:
        ClearAccessibleProps(m_okButton);
        break;
    default:
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
