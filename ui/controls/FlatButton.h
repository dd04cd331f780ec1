#pragma once

#include "Afx.h"
#include "Colors.h"
#include "HoverButton.h"

// Owner-drawn push button: a flat rounded face in the red (0) or white (1) look, lighter under the
// mouse, darker while pressed (under high contrast: highlighted under the mouse, with a thick border
// while pressed), grey while disabled, ringed while it shows the keyboard focus, outlined in the
// text colour while it is the dialog's default button, with the hand cursor over it.
class CFlatButton : public CHoverButton {
public:
    CFlatButton() = default;

    void SetStyle(int style);
    // The surface the button sits on, which fills the corners outside its face.
    void SetBackColor(UiRole role) { m_backRole = role; }
    void DrawItem(DRAWITEMSTRUCT* item) override;

    int m_style = 1;
    int m_radius = 6;
    bool m_hover = false;
    bool m_tracking = false;
    bool m_default = false; // the dialog's default button (DM_SETDEFID), as the dialog manager marks it
    UiRole m_backRole = UiRole::Background;

    struct Colors {
        COLORREF face;
        COLORREF border;
        COLORREF text;
        bool thickBorder = false;   // 3 pixels instead of 1
        bool defaultBorder = false; // 2 pixels instead of 1
    };
    // The colours of one look in one state.
    static Colors ColorsFor(int style, bool hover, bool pressed, bool disabled, bool isDefault = false);

protected:
    void PreSubclassWindow() override;
    void OnMouseMove() override;
    void OnMouseLeave() override;
    LRESULT DialogCode() override;
    void OnDefaultMark(bool isDefault, bool redraw) override;
};
