#include "FlatEdit.h"

#include "Colors.h"
#include "RoundedRect.h"
#include "SystemLibrary.h"

CFlatEdit::Frame CFlatEdit::FrameFor(bool enabled, bool focused)
{
    if (!enabled) return {UiColor(UiRole::DisabledFill), UiColor(UiRole::DisabledBorder), 1.0f};
    if (focused) return {UiColor(UiRole::InputFill), UiColor(UiRole::InputFocusBorder), 1.5f};
    return {UiColor(UiRole::InputFill), UiColor(UiRole::InputBorder), 1.25f};
}

void CFlatEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    // A themed edit would paint its own border over ours. Wine refuses the empty names that
    // Windows accepts; either way the frame below is drawn by us alone. Without uxtheme the edit
    // keeps its theme and still works.
    using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    if (auto setWindowTheme = SystemFunction<SetWindowThemeFunction>(L"uxtheme.dll", "SetWindowTheme"))
        setWindowTheme(m_hWnd, L"", L"");
    ModifyStyleEx(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, 0);
    ModifyStyle(WS_BORDER, 0);
    ResetBrush(true);
    SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    // The new client inset only takes effect once the frame is recomputed.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

HBRUSH CFlatEdit::CtlColor(CDC* dc, UINT)
{
    if (IsWindowEnabled()) {
        dc->SetTextColor(UiColor(UiRole::InputText));
        dc->SetBkColor(UiColor(UiRole::InputFill));
    } else {
        dc->SetTextColor(UiColor(UiRole::DisabledText));
        dc->SetBkColor(UiColor(UiRole::DisabledFill));
    }
    return m_brush;
}

void CFlatEdit::ResetBrush(bool enabled)
{
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(UiColor(enabled ? UiRole::InputFill : UiRole::DisabledFill));
}

void CFlatEdit::RedrawNow()
{
    if (IsWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
}

LRESULT CFlatEdit::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params)
{
    if (!calcValidRects || params == nullptr) return Default();
    RECT& client = params->rgrc[0];
    client.left += kInsetX;
    client.right -= kInsetX;
    client.top += kInsetY;
    client.bottom -= kInsetY;
    return 0;
}

void CFlatEdit::OnNcPaint()
{
    CWindowDC dc(this);
    RECT window{};
    GetWindowRect(&window);
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    if (w <= 0 || h <= 0) return;

    const Frame frame = FrameFor(IsWindowEnabled() != FALSE, m_focused);

    // The frame is composed off-screen and copied around the client area, so the text the edit
    // paints inside never flickers.
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    HGDIOBJ previous = memory.SelectObject(bitmap);
    PaintRoundedRect(&memory, RECT{0, 0, w, h}, kRadius, frame.fill, frame.border, UiColor(UiRole::Card), frame.width);

    RECT client{};
    GetClientRect(&client);
    POINT origin{0, 0};
    ClientToScreen(&origin);
    ::OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    const int clientHeight = client.bottom - client.top;

    dc.BitBlt(0, 0, w, client.top, &memory, 0, 0, SRCCOPY);
    dc.BitBlt(0, client.bottom, w, h - client.bottom, &memory, 0, client.bottom, SRCCOPY);
    dc.BitBlt(0, client.top, client.left, clientHeight, &memory, 0, client.top, SRCCOPY);
    dc.BitBlt(client.right, client.top, w - client.right, clientHeight, &memory, client.right, client.top, SRCCOPY);

    memory.SelectObject(previous);
}

void CFlatEdit::OnSetFocus()
{
    Default();
    m_focused = true;
    RedrawNow();
}

void CFlatEdit::OnKillFocus()
{
    Default();
    m_focused = false;
    RedrawNow();
}

void CFlatEdit::OnEnable(BOOL enabled)
{
    Default();
    ResetBrush(enabled != FALSE);
    Invalidate(TRUE);
    RedrawNow();
}

void CFlatEdit::OnSysColorChange()
{
    Default();
    ResetBrush(IsWindowEnabled() != FALSE);
    Invalidate(TRUE);
    RedrawNow();
}

LRESULT CFlatEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCALCSIZE:
        return OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
    case WM_NCPAINT:
        OnNcPaint();
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus();
        return 0;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return 0;
    case WM_SYSCOLORCHANGE:
        OnSysColorChange();
        return 0;
    case WM_GETDLGCODE: {
        // Enter in the box presses no button, the dialog's default neither: the box takes the key
        // and lets it go, without the beep of a single-line edit.
        const LRESULT code = CEdit::WindowProc(msg, wParam, lParam);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        const bool enter = key && key->wParam == VK_RETURN && (key->message == WM_KEYDOWN || key->message == WM_CHAR);
        return enter ? code | DLGC_WANTMESSAGE : code;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        if (wParam == VK_RETURN) return 0;
        return CEdit::WindowProc(msg, wParam, lParam);
    default:
        return CEdit::WindowProc(msg, wParam, lParam);
    }
}
