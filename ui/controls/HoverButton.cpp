#include "HoverButton.h"

#include "HoverTracking.h"

LRESULT CHoverButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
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
    case WM_GETDLGCODE:
        return DialogCode();
    case BM_SETSTYLE:
        OnDefaultMark((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON, lParam != 0);
        return 0;
    case WM_UPDATEUISTATE: {
        // Focus cues appear once the keyboard is used: the focus mark follows at once, even on
        // a button that keeps the focus.
        const LRESULT result = Default();
        Invalidate(FALSE);
        return result;
    }
    default:
        return CButton::WindowProc(msg, wParam, lParam);
    }
}

LRESULT CHoverButton::DialogCode()
{
    return DLGC_BUTTON | (::GetFocus() == m_hWnd ? DLGC_DEFPUSHBUTTON : 0);
}
