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
};
