#include "FlatButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Afx.h"
#include "GuiTest.h"
#include "HighContrastTheme.h"
#include "resource.h"

namespace {

constexpr COLORREF kBack = RGB(0xFF, 0xFF, 0xFF);

// A plain dialog to host the button; counts the button's paints.
class CountingButton : public CFlatButton {
public:
    void DrawItem(DRAWITEMSTRUCT* item) override
    {
        ++paints;
        CFlatButton::DrawItem(item);
    }
    int paints = 0;
};

class HostDlg : public CDialog {
public:
    HostDlg() : CDialog(IDD_MAIN_DIALOG, nullptr) {}
    CountingButton button;

protected:
    BOOL OnInitDialog() override
    {
        SetWindowPos(nullptr, 100, 100, 400, 200, SWP_NOZORDER);
        button.Create(L"A&B", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, RECT{20, 20, 140, 56}, this, 1234);
        button.SetBackColor(UiRole::Card);
        button.m_radius = 8;
        return TRUE;
    }
};

// Face (left inside), border (top middle, or the row below it: Wine draws outlines one pixel
// lower) and the corner outside the rounded face.
struct Seen {
    COLORREF face;
    bool borderSeen;
    COLORREF corner;
};

Seen Look(HWND button, COLORREF border)
{
    const guitest::Capture c = guitest::CaptureClient(button);
    return {c.at(5, c.height / 2), c.at(c.width / 2, 0) == border || c.at(c.width / 2, 1) == border, c.at(0, 0)};
}

// Moves the real pointer; the button's hover state follows once the pointer's messages (and
// Wine's leave-tracking timer) have been handled.
void MoveCursorInto(HWND hwnd, int x, int y, CFlatButton* button = nullptr, bool expectHover = false)
{
    POINT p{x, y};
    ::ClientToScreen(hwnd, &p);
    ::SetCursorPos(p.x, p.y);
    if (button) {
        EXPECT_TRUE(guitest::PumpUntil([&] { return button->m_hover == expectHover; }));
    }
    guitest::Pump(50);
}

struct ColourCase {
    int style;
    bool hover, pressed, disabled;
    COLORREF face, border, text;
    bool thick = false;
};

template <size_t N>
void ExpectColours(const ColourCase (&cases)[N])
{
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << c.style << " hover " << c.hover << " pressed " << c.pressed
                                        << " disabled " << c.disabled);
        const CFlatButton::Colors colors = CFlatButton::ColorsFor(c.style, c.hover, c.pressed, c.disabled);
        EXPECT_EQ(colors.face, c.face);
        EXPECT_EQ(colors.border, c.border);
        EXPECT_EQ(colors.text, c.text);
        EXPECT_EQ(colors.thickBorder, c.thick);
    }
}

} // namespace

TEST(FlatButton, ColoursForEveryLookAndState)
{
    const ColourCase cases[] = {
        {0, false, false, false, RGB(0xEF, 0x44, 0x44), RGB(0xEF, 0x44, 0x44), RGB(0xFF, 0xFF, 0xFF)},
        {0, true, false, false, RGB(0xDC, 0x26, 0x26), RGB(0xDC, 0x26, 0x26), RGB(0xFF, 0xFF, 0xFF)},
        {0, false, true, false, RGB(0xD7, 0x3D, 0x3D), RGB(0xEF, 0x44, 0x44), RGB(0xFF, 0xFF, 0xFF)},
        {0, true, true, false, RGB(0xC6, 0x22, 0x22), RGB(0xDC, 0x26, 0x26), RGB(0xFF, 0xFF, 0xFF)},
        {1, false, false, false, RGB(0xFF, 0xFF, 0xFF), RGB(0xCB, 0xD5, 0xE1), RGB(0x1E, 0x29, 0x3B)},
        {1, true, false, false, RGB(0xE2, 0xE8, 0xF0), RGB(0xCB, 0xD5, 0xE1), RGB(0x1E, 0x29, 0x3B)},
        {1, false, true, false, RGB(0xE5, 0xE5, 0xE5), RGB(0xCB, 0xD5, 0xE1), RGB(0x1E, 0x29, 0x3B)},
        {1, true, true, false, RGB(0xCB, 0xD0, 0xD8), RGB(0xCB, 0xD5, 0xE1), RGB(0x1E, 0x29, 0x3B)},
        {0, true, true, true, RGB(0xF1, 0xF5, 0xF9), RGB(0xE2, 0xE8, 0xF0), RGB(0x94, 0xA3, 0xB8)},
        {1, true, false, true, RGB(0xF1, 0xF5, 0xF9), RGB(0xE2, 0xE8, 0xF0), RGB(0x94, 0xA3, 0xB8)},
    };
    ExpectColours(cases);
}

// Under high contrast every colour is the system's and both looks are the system's button: button
// face at rest, the highlight pair under the mouse; a press cannot darken a colour, so it shows the
// hover look with a thick border in the text colour.
TEST(FlatButton, HighContrastColoursForEveryLookAndState)
{
    guitest::HighContrastTheme theme;
    theme.Switch(true);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
    ASSERT_NE(window, face);
    const ColourCase cases[] = {
        {0, false, false, false, face, text, text},
        {0, true, false, false, highlight, text, highlightText},
        {0, false, true, false, highlight, highlightText, highlightText, true},
        {0, true, true, false, highlight, highlightText, highlightText, true},
        {1, false, false, false, face, text, text},
        {1, true, false, false, highlight, text, highlightText},
        {1, false, true, false, highlight, highlightText, highlightText, true},
        {1, true, true, false, highlight, highlightText, highlightText, true},
        {0, true, true, true, face, grey, grey},
        {1, false, false, true, face, grey, grey},
    };
    ExpectColours(cases);
}

TEST(FlatButton, PaintsEachStateOnScreen)
{
    HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatButton& b = host.button;
        HWND h = b.GetSafeHwnd();
        MoveCursorInto(::GetParent(h), 5, 5, &b, false); // away from the button

        b.SetStyle(1);
        Seen seen = Look(h, RGB(0xCB, 0xD5, 0xE1));
        EXPECT_EQ(seen.face, RGB(0xFF, 0xFF, 0xFF));
        EXPECT_TRUE(seen.borderSeen);
        EXPECT_EQ(seen.corner, kBack);

        b.SetStyle(0);
        EXPECT_EQ(Look(h, RGB(0xEF, 0x44, 0x44)).face, RGB(0xEF, 0x44, 0x44));

        // Keyboard press: pressed without hover.
        b.SendMessage(BM_SETSTATE, TRUE);
        EXPECT_EQ(Look(h, RGB(0xEF, 0x44, 0x44)).face, RGB(0xD7, 0x3D, 0x3D));
        b.SendMessage(BM_SETSTATE, FALSE);

        // Hover through the real pointer.
        MoveCursorInto(h, 10, 10, &b, true);
        seen = Look(h, RGB(0xDC, 0x26, 0x26));
        EXPECT_EQ(seen.face, RGB(0xDC, 0x26, 0x26));
        EXPECT_TRUE(seen.borderSeen);

        // Pressed under the mouse keeps the hover border as a lighter ring.
        b.SendMessage(BM_SETSTATE, TRUE);
        seen = Look(h, RGB(0xDC, 0x26, 0x26));
        EXPECT_EQ(seen.face, RGB(0xC6, 0x22, 0x22));
        EXPECT_TRUE(seen.borderSeen);
        b.SendMessage(BM_SETSTATE, FALSE);

        // Disabled wins over hover.
        b.EnableWindow(FALSE);
        seen = Look(h, RGB(0xE2, 0xE8, 0xF0));
        EXPECT_EQ(seen.face, RGB(0xF1, 0xF5, 0xF9));
        EXPECT_TRUE(seen.borderSeen);
        b.EnableWindow(TRUE);
    });
}

namespace {

// How many pixels differ between the two captures; each one must be where `allowed` (x, y and its
// distance from the nearest edge) says.
int ChangedPixels(const guitest::Capture& before, const guitest::Capture& after,
                  const std::function<bool(int x, int y, int edge)>& allowed)
{
    int changed = 0;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            if (after.at(x, y) == before.at(x, y)) continue;
            const int edge = std::min(std::min(x, before.width - 1 - x), std::min(y, before.height - 1 - y));
            EXPECT_TRUE(allowed(x, y, edge)) << x << "," << y;
            ++changed;
        }
    }
    return changed;
}

// WCAG's contrast ratio of two colours, 1 to 21.
double Contrast(COLORREF a, COLORREF b)
{
    const auto luminance = [](COLORREF c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return x > y ? x / y : y / x;
}

} // namespace

TEST(FlatButton, FocusRingShowsOnlyWhileWindowsShowsFocusCues)
{
    HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatButton& b = host.button;
        // Each look, plain, pressed, under the mouse and both.
        for (int state = 0; state < 8; ++state) {
            b.m_style = state & 1;
            b.m_hover = (state & 2) != 0;
            const UINT pressed = (state & 4) ? ODS_SELECTED : 0;
            SCOPED_TRACE(testing::Message() << "look " << b.m_style << " hover " << b.m_hover << " pressed " << pressed);
            const guitest::Capture plain = guitest::DrawnItem(b, pressed);
            const guitest::Capture focused = guitest::DrawnItem(b, pressed | ODS_FOCUS);
            const guitest::Capture hidden = guitest::DrawnItem(b, pressed | ODS_FOCUS | ODS_NOFOCUSRECT);
            EXPECT_EQ(hidden.pixels, plain.pixels);

            // A ring inside the border: every changed pixel lies 2 to 6 pixels from an edge.
            const int w = plain.width;
            const int h = plain.height;
            EXPECT_GT(ChangedPixels(plain, focused, [](int, int, int edge) { return edge >= 2 && edge <= 6; }),
                      2 * (w + h));
            // It stands out from the face by at least 3:1.
            const COLORREF face = plain.at(w / 2, 6); // above the caption
            int ring = 0;
            for (int y = 2; y <= 6; ++y) ring += Contrast(focused.at(w / 2, y), face) >= 3.0;
            EXPECT_GE(ring, 2);
        }
    });
}

// What a high-contrast player sees: rest, hover and press look different, in system colours only
// (read along the middle row and column, where no edge is rounded).
TEST(FlatButton, HighContrastShowsRestHoverAndPressApart)
{
    guitest::HighContrastTheme theme;
    theme.Switch(true);
    const COLORREF* scheme = guitest::HighContrastTheme::kScheme;
    const auto systemOnly = [&](const guitest::Capture& c) {
        const auto system = [&](COLORREF colour) {
            return std::find(scheme, scheme + guitest::HighContrastTheme::kCount, colour) !=
                   scheme + guitest::HighContrastTheme::kCount;
        };
        for (int x = 0; x < c.width; ++x)
            if (!system(c.at(x, c.height / 2))) return false;
        for (int y = 0; y < c.height; ++y)
            if (!system(c.at(c.width / 2, y))) return false;
        return true;
    };
    HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatButton& b = host.button;
        b.SetWindowText(L""); // no glyph edges
        for (int style : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "look " << style);
            b.m_style = style;
            b.m_hover = false;
            const guitest::Capture rest = guitest::DrawnItem(b, 0);
            b.m_hover = true;
            const guitest::Capture hover = guitest::DrawnItem(b, 0);
            const guitest::Capture press = guitest::DrawnItem(b, ODS_SELECTED);
            b.m_hover = false;
            EXPECT_TRUE(rest.pixels != hover.pixels);
            EXPECT_TRUE(hover.pixels != press.pixels);
            EXPECT_TRUE(rest.pixels != press.pixels);
            EXPECT_TRUE(systemOnly(rest));
            EXPECT_TRUE(systemOnly(hover));
            EXPECT_TRUE(systemOnly(press));
            // The press border is thicker than the hover one, in the text colour: three pixels wide
            // (two under Wine, which draws the outline a pixel lower, onto the ring inside it).
            const COLORREF pressText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
            int pressRows = 0, hoverRows = 0;
            for (int y = 0; y < 5; ++y) {
                pressRows += press.at(press.width / 2, y) == pressText;
                hoverRows += hover.at(hover.width / 2, y) == pressText;
            }
            EXPECT_GE(pressRows, 2);
            EXPECT_EQ(hoverRows, 0);
        }
    });
}

TEST(FlatButton, HoverRepaintsOnlyOnEnterAndLeaveAndShowsTheHand)
{
    HostDlg host;
    guitest::RunModal(host, [&](HWND dialog) {
        CountingButton& b = host.button;
        HWND h = b.GetSafeHwnd();
        MoveCursorInto(dialog, 5, 5, &b, false);
        b.UpdateWindow();
        b.paints = 0;

        MoveCursorInto(h, 10, 10, &b, true);
        b.UpdateWindow();
        EXPECT_TRUE(b.m_hover);
        EXPECT_TRUE(b.m_tracking);
        EXPECT_EQ(b.paints, 1);

        MoveCursorInto(h, 30, 12);
        MoveCursorInto(h, 50, 20);
        guitest::Pump(200);
        b.UpdateWindow();
        EXPECT_EQ(b.paints, 1);

        b.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
        b.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

        MoveCursorInto(dialog, 5, 5, &b, false);
        b.UpdateWindow();
        EXPECT_FALSE(b.m_hover);
        EXPECT_FALSE(b.m_tracking);
        EXPECT_EQ(b.paints, 2);

        MoveCursorInto(h, 10, 10, &b, true);
        b.UpdateWindow();
        EXPECT_EQ(b.paints, 3);
    });
}

TEST(FlatButton, RepaintsWhenFocusCuesComeOrGo)
{
    HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CountingButton& b = host.button;
        for (WORD action : {UIS_CLEAR, UIS_SET}) {
            b.UpdateWindow();
            b.paints = 0;
            b.SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(action, UISF_HIDEFOCUS));
            b.UpdateWindow();
            EXPECT_GE(b.paints, 1) << action;
        }
    });
}

namespace {

// Width of what differs from the face between the rounded ends.
int InkWidth(HWND button)
{
    const guitest::Capture c = guitest::CaptureClient(button);
    const COLORREF face = c.at(5, c.height / 2);
    int left = c.width, right = -1;
    for (int y = 6; y < c.height - 6; ++y) {
        for (int x = 10; x < c.width - 10; ++x) {
            if (c.at(x, y) != face) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right - left + 1;
}

} // namespace

TEST(FlatButton, StyleBeforeTheWindowOnlyStoresAndCaptionKeepsItsAmpersand)
{
    CFlatButton loose;
    loose.SetStyle(0);
    EXPECT_EQ(loose.m_style, 0);
    EXPECT_FALSE(loose.IsWindow());

    HostDlg host;
    guitest::RunModal(host, [&](HWND dialog) {
        MoveCursorInto(dialog, 5, 5, &host.button, false);
        // Owner-drawn is forced on whatever style the creator passed.
        EXPECT_EQ(host.button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
        host.button.SetStyle(1);
        HWND h = host.button.GetSafeHwnd();
        host.button.SetWindowText(L"AB");
        const int plain = InkWidth(h);
        host.button.SetWindowText(L"A&B");
        const int withAmpersand = InkWidth(h);
        EXPECT_GT(plain, 0);
        EXPECT_GT(withAmpersand, plain); // drawn as three glyphs, not as an underlined prefix
    });
}

// The dialog's default button (DM_SETDEFID) shows a bolder outline in the text colour, on both looks,
// and stays owner-drawn; the mark goes when another button becomes the default. Disabled, it shows
// none; a high-contrast press keeps its own thicker border.
TEST(FlatButton, DialogsDefaultShowsABolderOutline)
{
    const COLORREF text = RGB(0x1E, 0x29, 0x3B);
    for (int style : {0, 1}) {
        const CFlatButton::Colors marked = CFlatButton::ColorsFor(style, false, false, false, true);
        EXPECT_EQ(marked.border, text);
        EXPECT_TRUE(marked.defaultBorder);
        EXPECT_EQ(marked.face, CFlatButton::ColorsFor(style, false, false, false).face);
        EXPECT_FALSE(CFlatButton::ColorsFor(style, false, false, true, true).defaultBorder);
    }
    {
        guitest::HighContrastTheme theme;
        theme.Switch(true);
        const CFlatButton::Colors press = CFlatButton::ColorsFor(0, false, true, false, true);
        EXPECT_TRUE(press.thickBorder);
        EXPECT_FALSE(press.defaultBorder);
    }

    HostDlg host;
    guitest::RunModal(host, [&](HWND dialog) {
        CFlatButton& b = host.button;
        HWND hwnd = b.GetSafeHwnd();
        MoveCursorInto(dialog, 5, 5, &b, false);
        for (int style : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "look " << style);
            b.SetStyle(style);
            b.UpdateWindow();
            const guitest::Capture plain = guitest::CaptureClient(hwnd);
            ::SendMessageW(dialog, DM_SETDEFID, 1234, 0);
            b.UpdateWindow();
            EXPECT_TRUE(b.m_default);
            EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
            const guitest::Capture marked = guitest::CaptureClient(hwnd);
            // Only the outline changes: every changed pixel lies within 2 pixels of a straight edge
            // (4 where the corners curve in), and the middle of the top edge shows the text colour
            // 2 pixels deep.
            const int w = plain.width;
            const int h = plain.height;
            const int r = b.m_radius;
            const auto outline = [&](int x, int y, int edge) {
                const bool corner = (x < r || x >= w - r) && (y < r || y >= h - r);
                return edge <= (corner ? 4 : 2);
            };
            EXPECT_GT(ChangedPixels(plain, marked, outline), 2 * (w + h));
            int deep = 0;
            for (int y = 0; y <= 2; ++y) deep += marked.at(marked.width / 2, y) == text;
            EXPECT_GE(deep, 2);

            ::SendMessageW(dialog, DM_SETDEFID, 4321, 0);
            b.UpdateWindow();
            EXPECT_FALSE(b.m_default);
            EXPECT_TRUE(guitest::CaptureClient(hwnd).pixels == plain.pixels);
        }
    });
}
