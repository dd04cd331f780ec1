#include "FlatButton.h"

#include "Colors.h"
#include "HoverTracking.h"
#include "RoundedRect.h"

namespace {

COLORREF Darken(COLORREF color)
{
    return RGB(GetRValue(color) * 9 / 10, GetGValue(color) * 9 / 10, GetBValue(color) * 9 / 10);
}

} // namespace

CFlatButton::Colors CFlatButton::ColorsFor(int style, bool hover, bool pressed, bool disabled)
{
    if (disabled)
        return {UiColor(UiRole::DisabledFill), UiColor(UiRole::DisabledBorder), UiColor(UiRole::DisabledText)};

    // A system colour cannot be darkened into another system colour: under high contrast a press
    // shows the hover look.
    const bool highContrast = IsHighContrast();
    if (pressed && highContrast) hover = true;
    Colors colors;
    if (style == 0) {
        colors.face = UiColor(hover ? UiRole::AccentHoverFace : UiRole::AccentFace);
        colors.border = UiColor(hover ? UiRole::AccentHoverBorder : UiRole::AccentBorder);
        colors.text = UiColor(UiRole::AccentFaceText);
    } else {
        colors.face = UiColor(hover ? UiRole::ButtonHoverFace : UiRole::ButtonFace);
        colors.border = UiColor(UiRole::ButtonBorder);
        colors.text = UiColor(hover ? UiRole::ButtonHoverText : UiRole::ButtonText);
    }
    // Only the face darkens: the border keeps the unpressed colour as a thin lighter ring.
    if (pressed && !highContrast) colors.face = Darken(colors.face);
    return colors;
}

void CFlatButton::SetStyle(int style)
{
    m_style = style;
    if (IsWindow()) Invalidate(TRUE);
}

void CFlatButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

void CFlatButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr) return;
    CDC dc(item->hDC);
    RECT rect = item->rcItem;

    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const Colors colors = ColorsFor(m_style, m_hover, pressed, disabled);

    PaintRoundedRect(&dc, rect, m_radius, colors.face, colors.border, UiColor(m_backRole), 1.0f);

    CString text;
    GetWindowText(text);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colors.text);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
    HGDIOBJ previous = font ? dc.SelectObject(font) : nullptr;
    dc.DrawText(text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (font) dc.SelectObject(previous);
}

void CFlatButton::OnMouseMove()
{
    if (m_tracking) return;
    RequestMouseLeave(m_hWnd);
    m_hover = true;
    m_tracking = true;
    Invalidate(TRUE);
}

void CFlatButton::OnMouseLeave()
{
    m_hover = false;
    m_tracking = false;
    Invalidate(TRUE);
}

LRESULT CFlatButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        OnMouseMove();
        return Default();
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return Default();
    case WM_SETCURSOR:
        return ShowHandCursor();
    default:
        return CButton::WindowProc(msg, wParam, lParam);
    }
}
