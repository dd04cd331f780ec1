#pragma once

#include <string>

#include "Afx.h"

// The main dialog's status line: a static that draws its text as the system's static does, except
// that a text longer than its lines ends in "…" instead of being cut off. The whole text stays the
// window text, which assistive technology reads as its name, and shows as its tooltip. It is a live
// region: each new text is announced, once.
class CStatusLine : public CStatic {
public:
    // Creates the line and its tooltip.
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // How the next announcements are spoken: urgent ones at once, the others when the reader is
    // idle. Set before the text it concerns.
    void SetUrgent(bool urgent);
    // The text as drawn into dc with the line's font selected: the whole text when it fits its
    // lines, else the longest start of it that fits with "…" after it.
    std::wstring FittedText(HDC dc) const;
    BOOL PreTranslateMessage(MSG* msg) override;

    CToolTipCtrl m_tooltip;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnSetText(const wchar_t* text);
    void Paint(HDC dc);
    // The rectangle the text is drawn into: the client area, reaching down to the end of its
    // last line.
    RECT TextRect(HDC dc) const;

    int m_urgent = -1; // not set yet
};
