#pragma once

#include <objidl.h>

#include "Afx.h"
#include "GdiPlus.h"
#include "HoverButton.h"

// One contact channel of the feedback bar.
struct FeedbackEntry {
    UINT commandId;
    const wchar_t* label; // also the button text and the tooltip
    UINT pictureId;       // PNG as RT_RCDATA
    const wchar_t* link;  // a build setting
};
extern const FeedbackEntry kFeedbackEntries[3];

// Square button showing a channel's picture with rounded corners, veiled white under the mouse and
// shrunk while pressed; without a picture it shows the first character of its text.
class CFeedbackIconButton : public CHoverButton {
public:
    CFeedbackIconButton() = default;
    ~CFeedbackIconButton() override;

    // Decodes the PNG resource into m_image; on failure the button has no picture.
    bool LoadPngResource(UINT resourceId);
    void DrawItem(DRAWITEMSTRUCT* item) override;

    gp::Image m_image;
    // GDI+ reads the picture's bytes from here for as long as m_image exists.
    IStream* m_stream = nullptr;
    bool m_hover = false;

protected:
    void OnMouseMove() override;
    void OnMouseLeave() override;

private:
    void ReleasePicture();
};

// The strip "联系作者" with one icon button per contact channel; a click opens the channel's page
// in the default browser.
class CFeedbackBar : public CWnd {
public:
    CFeedbackBar() = default;

    // Creates the bar as control IDC_FEEDBACK_BAR of parent, with its tooltip and buttons.
    bool CreateBar(CWnd* parent);
    // Sizes the bar for dpi and puts its bottom-right corner at (right, bottom) of the parent.
    void Reposition(int right, int bottom, int dpi);
    BOOL PreTranslateMessage(MSG* msg) override;

    // Declared in this order so that the tooltip goes before the buttons it points at.
    CFeedbackIconButton m_buttons[3];
    CToolTipCtrl m_tooltip;
    // The owner's font, not ours to delete.
    HFONT m_font = nullptr;
    int m_labelWidth = 64;
    int m_gap = 6;
    int m_buttonSize = 24;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnSetFont(HFONT font, BOOL redraw);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnFeedback(UINT id);
};
