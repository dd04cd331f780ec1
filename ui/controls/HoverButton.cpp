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
