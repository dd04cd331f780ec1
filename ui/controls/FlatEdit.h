#pragma once

#include "Afx.h"

// Single-line edit whose border is replaced by a rounded frame drawn in a fixed margin around the
// client area: slate at rest, red and thicker with the focus, pale while disabled. Editing, caret,
// selection and scrolling stay the system's.
class CFlatEdit : public CEdit {
public:
    CFlatEdit() = default;

    // The margin is in device pixels and does not follow the DPI.
    static constexpr int kInsetX = 9;
    static constexpr int kInsetY = 5;
    static constexpr int kRadius = 6;

    struct Frame {
        COLORREF fill;
        COLORREF border;
        float width;
    };
    // The frame for a state; disabled wins over focused.
    static Frame FrameFor(bool enabled, bool focused);

    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;

    CBrush m_brush;
    bool m_focused = false;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    void OnNcPaint();
    void OnSetFocus();
    void OnKillFocus();
    void OnEnable(BOOL enabled);
    // Forwarded by the owner whenever the system's colours or high contrast change.
    void OnSysColorChange();
    void ResetBrush(bool enabled);
    void RedrawNow();
};
