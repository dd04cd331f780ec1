#include "FlatButton.h"

#include "Colors.h"
#include "GdiPlus.h"
#include "HoverTracking.h"
#include "RoundedRect.h"

namespace {

COLORREF Darken(COLORREF color)
{
    return RGB(GetRValue(color) * 9 / 10, GetGValue(color) * 9 / 10, GetBValue(color) * 9 / 10);
}

// A 2-pixel rounded ring concentric with the face's outline, covering the pixels inset - 1 and
// inset from the edge (counted from 0).
void PaintRing(CDC& dc, const RECT& rect, int radius, COLORREF color, int insetPixels)
{
    const float inset = static_cast<float>(insetPixels); // the pen's middle
    const float w = static_cast<float>(rect.right - rect.left) - 2.0f * inset;
    const float h = static_cast<float>(rect.bottom - rect.top) - 2.0f * inset;
    if (w <= 2.0f || h <= 2.0f) return;

    gp::Graphics graphics;
    gp::GdipCreateFromHDC(dc.GetSafeHdc(), graphics.out());
    gp::GdipSetSmoothingMode(graphics.get(), gp::SmoothingModeAntiAlias);
    gp::GdipSetPixelOffsetMode(graphics.get(), gp::PixelOffsetModeHalf);

    gp::Path path;
    gp::GdipCreatePath(gp::FillModeAlternate, path.out());
    const float x = static_cast<float>(rect.left) + inset;
    const float y = static_cast<float>(rect.top) + inset;
    // Concentric with the face's outline, which runs half a pixel inside the edge.
    const float d = 2.0f * (static_cast<float>(radius) - (inset - 0.5f));
    if (d <= 0.0f || d > w || d > h) {
        gp::GdipAddPathRectangle(path.get(), x, y, w, h);
    } else {
        gp::AddRoundedFigure(path.get(), x, y, w, h, d);
    }
    gp::Pen pen;
    gp::GdipCreatePen1(gp::ToArgb(color), 2.0f, gp::UnitWorld, pen.out());
    gp::GdipDrawPath(graphics.get(), pen.get(), path.get());
}

// The keyboard focus: a 2-pixel ring in the text colour on the 4th and 5th pixel from the edge,
// inside even a thick border, so it keeps the text's contrast with the face in every look and state.
void PaintFocusRing(CDC& dc, const RECT& rect, int radius, COLORREF color)
{
    PaintRing(dc, rect, radius, color, 4);
}

} // namespace

CFlatButton::Colors CFlatButton::ColorsFor(int style, bool hover, bool pressed, bool disabled, bool isDefault)
{
    if (disabled)
        return {UiColor(UiRole::DisabledFill), UiColor(UiRole::DisabledBorder), UiColor(UiRole::DisabledText)};

    // A system colour cannot be darkened into another system colour: under high contrast a press
    // shows the hover look with a thick border in the text colour.
    const bool highContrast = IsHighContrast();
    if (pressed && highContrast) hover = true;
    Colors colors;
    if (style == 0) {
        colors.face = UiColor(hover ? UiRole::AccentHoverFace : UiRole::AccentFace);
        colors.border = UiColor(hover ? UiRole::AccentHoverBorder : UiRole::AccentBorder);
        colors.text = UiColor(hover ? UiRole::AccentHoverText : UiRole::AccentFaceText);
    } else {
        colors.face = UiColor(hover ? UiRole::ButtonHoverFace : UiRole::ButtonFace);
        colors.border = UiColor(UiRole::ButtonBorder);
        colors.text = UiColor(hover ? UiRole::ButtonHoverText : UiRole::ButtonText);
    }
    if (pressed && highContrast) {
        colors.border = colors.text;
        colors.thickBorder = true;
    } else if (pressed) {
        // Only the face darkens: the border keeps the unpressed colour as a thin lighter ring.
        colors.face = Darken(colors.face);
    }
    // The default button: a bolder outline in the text colour of the surface, which reads on both
    // looks and under high contrast; a high-contrast press keeps its own thicker one.
    if (isDefault && !colors.thickBorder) {
        colors.border = UiColor(UiRole::Text);
        colors.defaultBorder = true;
    }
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
    const Colors colors = ColorsFor(m_style, m_hover, pressed, disabled, m_default);

    PaintRoundedRect(&dc, rect, m_radius, colors.face, colors.border, UiColor(m_backRole), 1.0f);
    // The outline's pixel and a ring on the next two, or on the outline's and the next.
    if (colors.thickBorder) PaintRing(dc, rect, m_radius, colors.border, 2);
    if (colors.defaultBorder) PaintRing(dc, rect, m_radius, colors.border, 1);
    // Windows sets ODS_NOFOCUSRECT until the keyboard is used in the window.
    if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT))
        PaintFocusRing(dc, rect, m_radius, colors.text);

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

LRESULT CFlatButton::DialogCode()
{
    // A push button to the dialog manager, so that DM_SETDEFID and focus moves mark the default.
    // Focused, it is also the one Enter presses (see the base), and still open to the mark.
    const LRESULT mark = m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return CHoverButton::DialogCode() | mark;
}

void CFlatButton::OnDefaultMark(bool isDefault, bool redraw)
{
    if (isDefault == m_default) return;
    m_default = isDefault;
    if (redraw) Invalidate(TRUE);
}
