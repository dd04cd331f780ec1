#pragma once

#include "Afx.h"

// The window procedure the program's owner-drawn buttons share: the pointer's arrival and leave
// go to the button's handlers, the hand cursor shows over the whole button, and the face is drawn
// again when the keyboard cues change.
class CHoverButton : public CButton {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // WM_MOUSEMOVE, before the default handling; the first one asks for WM_MOUSELEAVE.
    virtual void OnMouseMove() = 0;
    virtual void OnMouseLeave() = 0;
    // WM_GETDLGCODE. The focused button counts as the dialog's default push button, so that Enter
    // presses it, as Space does, and never the dialog's default instead.
    virtual LRESULT DialogCode();
    // BM_SETSTYLE from the dialog manager, which marks its default push button so; the face stays
    // owner-drawn.
    virtual void OnDefaultMark(bool /*isDefault*/, bool /*redraw*/) {}
};
