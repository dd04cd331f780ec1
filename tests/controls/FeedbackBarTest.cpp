#include "FeedbackBar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"

namespace {

constexpr COLORREF kBack = RGB(0xF8, 0xFA, 0xFC);
constexpr COLORREF kLabelText = RGB(0x64, 0x74, 0x8B);
const wchar_t kBarText[] = L"联系作者";
const wchar_t* const kLabels[] = {L"QQ交流群", L"抖音", L"哔哩哔哩"};
const UINT kPictures[] = {300, 301, 302};
// The tile colours of res/feedback_*.png, and a point of a button that shows the plain tile.
const COLORREF kTiles[] = {RGB(0x12, 0xB7, 0xF5), RGB(0x16, 0x18, 0x23), RGB(0xFB, 0x72, 0x99)};
COLORREF TileSample(const guitest::Capture& c)
{
    return c.at(c.width * 5 / 6, c.height / 2);
}

HFONT MakeFont(int height)
{
    return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei UI");
}

int LabelTextWidth(HFONT font)
{
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, kBarText, 4, &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return ::EqualRect(&a, &b) != FALSE;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A bar in a host dialog, with a font of its own, placed for a DPI.
struct PlacedBar {
    CFeedbackBar bar;
    CFont font;

    void Create(CWnd* host, int dpi, int fontHeight)
    {
        ASSERT_TRUE(bar.CreateBar(host));
        font.Attach(MakeFont(fontHeight));
        bar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
        bar.Reposition(600, 360, dpi);
        guitest::Pump(20);
    }
};

guitest::Capture Paint(CWnd& wnd)
{
    wnd.Invalidate(FALSE);
    return guitest::CaptureClient(wnd);
}

// First and last pixel that is not the background along the middle row and the middle column.
struct Extent {
    int left, right, top, bottom;
    bool operator==(const Extent& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

Extent PictureExtent(const guitest::Capture& c)
{
    Extent e{-1, -1, -1, -1};
    for (int x = 0; x < c.width; ++x) {
        if (c.at(x, c.height / 2) == kBack) continue;
        if (e.left < 0) e.left = x;
        e.right = x;
    }
    for (int y = 0; y < c.height; ++y) {
        if (c.at(c.width / 2, y) == kBack) continue;
        if (e.top < 0) e.top = y;
        e.bottom = y;
    }
    return e;
}

} // namespace

TEST(FeedbackBar, CreateBarMakesTheBarItsButtonsAndTheirTips)
{
    CFeedbackBar orphan;
    EXPECT_FALSE(orphan.CreateBar(nullptr));
    EXPECT_FALSE(orphan.IsWindow());

    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        CFeedbackBar bar;
        ASSERT_TRUE(bar.CreateBar(&host));
        EXPECT_EQ(::GetDlgItem(dlg, IDC_FEEDBACK_BAR), bar.GetSafeHwnd());
        EXPECT_EQ(guitest::WindowText(bar), kBarText);
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
        EXPECT_EQ(bar.GetStyle() & style, style);
        EXPECT_TRUE(bar.GetExStyle() & WS_EX_CONTROLPARENT);
        EXPECT_TRUE(SameRect(guitest::ChildRect(bar), RECT{0, 0, 168, 24})) << Describe(guitest::ChildRect(bar));

        // The bar borrows the dialog's font and hands it to its buttons.
        const auto dialogFont = reinterpret_cast<HFONT>(::SendMessageW(dlg, WM_GETFONT, 0, 0));
        ASSERT_NE(dialogFont, nullptr);
        EXPECT_EQ(bar.m_font, dialogFont);

        HWND tooltip = bar.m_tooltip.GetSafeHwnd();
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 3);
        EXPECT_EQ(::SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 320);
        EXPECT_EQ(::GetWindowLongW(tooltip, GWL_STYLE) & (TTS_ALWAYSTIP | TTS_NOPREFIX), TTS_ALWAYSTIP | TTS_NOPREFIX);

        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            HWND button = ::GetDlgItem(bar, 3101 + i);
            ASSERT_EQ(button, bar.m_buttons[i].GetSafeHwnd());
            EXPECT_EQ(guitest::WindowText(button), kLabels[i]);
            const auto buttonStyle = static_cast<DWORD>(::GetWindowLongW(button, GWL_STYLE));
            EXPECT_EQ(buttonStyle & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
            EXPECT_TRUE(buttonStyle & WS_TABSTOP);
            EXPECT_TRUE(SameRect(guitest::ChildRect(button), RECT{0, 0, 24, 24}));
            EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)), dialogFont);
            EXPECT_TRUE(bar.m_buttons[i].m_image);

            wchar_t text[80] = {};
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            tool.hwnd = bar;
            tool.uId = reinterpret_cast<UINT_PTR>(button);
            tool.lpszText = text;
            ::SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
            EXPECT_STREQ(text, kLabels[i]);
        }
    });
}

TEST(FeedbackBar, RepositionScalesForDpiAndAnchorsTheBottomRightCorner)
{
    // A DPI below 96 keeps the 96-DPI sizes; the label is the measured text plus a scaled 4.
    const struct {
        int dpi, fontHeight, button, gap, extra;
    } cases[] = {
        {0, 12, 24, 6, 4}, {72, 12, 24, 6, 4}, {96, 12, 24, 6, 4}, {120, 15, 30, 8, 5}, {144, 18, 36, 9, 6},
    };
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "dpi " << c.dpi);
            PlacedBar placed;
            placed.Create(&host, c.dpi, c.fontHeight);
            const int right = 560 + c.dpi / 10;
            const int bottom = 300 + c.dpi / 20;
            placed.bar.Reposition(right, bottom, c.dpi);

            const int label = LabelTextWidth(placed.font) + c.extra;
            EXPECT_EQ(placed.bar.m_labelWidth, label);
            const int width = 3 * (c.gap + c.button) + label;
            const RECT bar = guitest::ChildRect(placed.bar);
            EXPECT_TRUE(SameRect(bar, RECT{right - width, bottom - c.button, right, bottom})) << Describe(bar);
            for (int i = 0; i < 3; ++i) {
                const int left = label + c.gap + i * (c.button + c.gap);
                const RECT button = guitest::ChildRect(placed.bar.m_buttons[i]);
                EXPECT_TRUE(SameRect(button, RECT{left, 0, left + c.button, c.button})) << i << " " << Describe(button);
            }
            EXPECT_EQ(guitest::ChildRect(placed.bar.m_buttons[2]).right, bar.right - bar.left);
        }
    });
}

TEST(FeedbackBar, RepositionBeforeCreateBarChangesNothing)
{
    CFeedbackBar bar;
    bar.Reposition(870, 480, 144);
    EXPECT_FALSE(bar.IsWindow());
    EXPECT_EQ(bar.m_labelWidth, 64);
    EXPECT_EQ(bar.m_gap, 6);
    EXPECT_EQ(bar.m_buttonSize, 24);
}

TEST(FeedbackBar, NewFontRepaintsOnlyWhenAskedAndIsMeasuredAtTheNextReposition)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        PlacedBar placed;
        placed.Create(&host, 96, 12);
        CFeedbackBar& bar = placed.bar;
        const RECT before = guitest::ChildRect(bar);
        ::RedrawWindow(dlg, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ASSERT_FALSE(::GetUpdateRect(bar, nullptr, FALSE));

        CFont bigger;
        bigger.Attach(MakeFont(24));
        const auto font = reinterpret_cast<WPARAM>(bigger.GetSafeHandle());
        bar.SendMessage(WM_SETFONT, font, FALSE);
        EXPECT_FALSE(::GetUpdateRect(bar, nullptr, FALSE));
        EXPECT_EQ(bar.m_font, static_cast<HFONT>(bigger));
        for (CFeedbackIconButton& button : bar.m_buttons) {
            EXPECT_FALSE(::GetUpdateRect(button, nullptr, FALSE));
            EXPECT_EQ(button.SendMessage(WM_GETFONT), static_cast<LRESULT>(font));
        }
        EXPECT_TRUE(SameRect(guitest::ChildRect(bar), before)) << "the label is measured by Reposition only";

        bar.SendMessage(WM_SETFONT, font, TRUE);
        EXPECT_TRUE(::GetUpdateRect(bar, nullptr, FALSE));

        bar.Reposition(600, 360, 96);
        EXPECT_EQ(bar.m_labelWidth, LabelTextWidth(bigger) + 4);
        EXPECT_GT(guitest::ChildRect(bar).right - guitest::ChildRect(bar).left, before.right - before.left);

        bar.SendMessage(WM_SETFONT, 0, FALSE);
        EXPECT_EQ(bar.m_font, nullptr);
    });
}

TEST(FeedbackBar, PaintsTheLabelAndThePicturesOnTheDialogBackground)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        PlacedBar placed;
        placed.Create(&host, 96, 12);
        CFeedbackBar& bar = placed.bar;

        const guitest::Capture strip = Paint(bar);
        int labelInk = 0;
        for (int y = 0; y < strip.height; ++y)
            for (int x = 0; x < bar.m_labelWidth; ++x) labelInk += strip.at(x, y) == kLabelText;
        EXPECT_GT(labelInk, 0);
        // The gaps in front of the buttons.
        for (int i = 0; i < 3; ++i) {
            const int gapMiddle = bar.m_labelWidth + i * (bar.m_gap + bar.m_buttonSize) + bar.m_gap / 2;
            EXPECT_EQ(strip.at(gapMiddle, strip.height / 2), kBack) << i;
        }

        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const guitest::Capture face = Paint(bar.m_buttons[i]);
            EXPECT_EQ(face.at(0, 0), kBack);
            EXPECT_EQ(face.at(face.width - 1, face.height - 1), kBack);
            EXPECT_EQ(TileSample(face), kTiles[i]);
        }
    });
}

TEST(FeedbackBar, PressedButtonShrinksItsPictureByAPixel)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        PlacedBar placed;
        placed.Create(&host, 192, 24);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CFeedbackIconButton& button = placed.bar.m_buttons[i];
            const Extent normal = PictureExtent(Paint(button));
            ASSERT_GT(normal.right - normal.left, 40);

            button.SendMessage(BM_SETSTATE, TRUE);
            const Extent pressed = PictureExtent(Paint(button));
            EXPECT_EQ(pressed.left, normal.left + 1);
            EXPECT_EQ(pressed.right, normal.right - 1);
            EXPECT_EQ(pressed.top, normal.top + 1);
            EXPECT_EQ(pressed.bottom, normal.bottom - 1);

            button.SendMessage(BM_SETSTATE, FALSE);
            EXPECT_TRUE(PictureExtent(Paint(button)) == normal);
        }
    });
}

TEST(FeedbackBar, FocusedButtonShowsAFocusRectangleOneInsideItsEdge)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dialog) {
        CButton other;
        ASSERT_TRUE(other.Create(L"other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{20, 20, 120, 50}, &host, IDOK));
        PlacedBar placed;
        placed.Create(&host, 192, 24);
        CFeedbackIconButton& button = placed.bar.m_buttons[0];
        // Focus cues show, as once the keyboard has been used in the window.
        ::SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);

        other.SetFocus();
        const guitest::Capture unfocused = Paint(button);
        button.SetFocus();
        const guitest::Capture focused = Paint(button);
        int onRing = 0;
        const int w = focused.width;
        const int h = focused.height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (focused.at(x, y) == unfocused.at(x, y)) continue;
                const bool ring =
                    x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2 && (x == 1 || x == w - 2 || y == 1 || y == h - 2);
                ASSERT_TRUE(ring) << x << "," << y;
                ++onRing;
            }
        }
        EXPECT_GT(onRing, w);

        other.SetFocus();
        EXPECT_EQ(Paint(button).pixels, unfocused.pixels);

        // While Windows hides focus cues (until the keyboard is used) the rectangle stays away.
        const guitest::Capture plain = guitest::DrawnItem(button, 0);
        EXPECT_TRUE(guitest::DrawnItem(button, ODS_FOCUS).pixels != plain.pixels);
        EXPECT_EQ(guitest::DrawnItem(button, ODS_FOCUS | ODS_NOFOCUSRECT).pixels, plain.pixels);
    });
}

// Windows shows focus cues once the keyboard is used, and tells each control with
// WM_UPDATEUISTATE: a contact button repaints, so its focus rectangle comes or goes at once.
TEST(FeedbackBar, ButtonRepaintsWhenFocusCuesComeOrGo)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        PlacedBar placed;
        placed.Create(&host, 96, 12);
        CFeedbackIconButton& button = placed.bar.m_buttons[0];
        for (WORD action : {UIS_CLEAR, UIS_SET}) {
            button.UpdateWindow();
            EXPECT_FALSE(::GetUpdateRect(button, nullptr, FALSE));
            button.SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(action, UISF_HIDEFOCUS));
            EXPECT_TRUE(::GetUpdateRect(button, nullptr, FALSE)) << action;
        }
    });
}

TEST(FeedbackBar, HoverVeilsThePictureOnlyInsideItsRoundedShape)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        PlacedBar placed;
        placed.Create(&host, 192, 24);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CFeedbackIconButton& button = placed.bar.m_buttons[i];
            controltest::MoveCursorTo(dlg, 5, 5);
            ASSERT_TRUE(guitest::PumpUntil([&] { return !button.m_hover; }));
            const guitest::Capture plain = Paint(button);

            controltest::MoveCursorTo(button, 24, 24);
            ASSERT_TRUE(guitest::PumpUntil([&] { return button.m_hover; }));
            const guitest::Capture veiled = Paint(button);
            button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.GetSafeHwnd()),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

            const int w = plain.width;
            const int h = plain.height;
            // Outside the rounded corners of the picture nothing changes.
            const POINT corners[] = {{1, 1},     {2, 2},     {3, 3},         {w - 2, 1},    {w - 3, 2},
                                     {1, h - 2}, {2, h - 3}, {w - 2, h - 2}, {w - 4, h - 4}};
            for (POINT p : corners) {
                EXPECT_EQ(plain.at(p.x, p.y), kBack) << p.x << "," << p.y;
                EXPECT_EQ(veiled.at(p.x, p.y), kBack) << p.x << "," << p.y;
            }
            // Inside, on the tile, each channel moves 32/255 of the way to white.
            const POINT inside[] = {{w / 2, 4}, {4, h / 2}, {w - 5, h / 2}, {w / 2, h - 5}};
            for (POINT p : inside) {
                const COLORREF under = plain.at(p.x, p.y);
                const COLORREF over = veiled.at(p.x, p.y);
                EXPECT_EQ(under, kTiles[i]) << p.x << "," << p.y;
                const BYTE channels[3][2] = {{GetRValue(under), GetRValue(over)},
                                             {GetGValue(under), GetGValue(over)},
                                             {GetBValue(under), GetBValue(over)}};
                for (const auto& ch : channels) {
                    const int expected = ch[0] + (255 - ch[0]) * 32 / 255;
                    EXPECT_NEAR(ch[1], expected, 1) << p.x << "," << p.y;
                }
            }

            controltest::MoveCursorTo(dlg, 5, 5);
            ASSERT_TRUE(guitest::PumpUntil([&] { return !button.m_hover; }));
            EXPECT_EQ(Paint(button).pixels, plain.pixels);
        }
    });
}

TEST(FeedbackBar, ButtonWithoutPictureShowsTheFirstCharacterOfItsText)
{
    const wchar_t* const letters[] = {L"Q", L"抖", L"哔"};
    constexpr UINT kMissing = 399;
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        PlacedBar placed;
        placed.Create(&host, 144, 18);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CFeedbackIconButton& button = placed.bar.m_buttons[i];
            EXPECT_FALSE(button.LoadPngResource(kMissing));
            EXPECT_FALSE(button.m_image);
            EXPECT_EQ(button.m_stream, nullptr);
            const guitest::Capture fallback = Paint(button);
            int ink = 0;
            for (COLORREF p : fallback.pixels) ink += p != kBack;
            EXPECT_GT(ink, 10);

            // The face is exactly what the expected character alone looks like, and a different
            // character would look different.
            button.SetWindowText(letters[i]);
            EXPECT_EQ(Paint(button).pixels, fallback.pixels);
            button.SetWindowText(L"口");
            EXPECT_NE(Paint(button).pixels, fallback.pixels);
            button.SetWindowText(kLabels[i]);

            EXPECT_TRUE(button.LoadPngResource(kPictures[i]));
            EXPECT_EQ(TileSample(Paint(button)), kTiles[i]);
        }
    });
}

TEST(FeedbackBar, PictureThatCannotBeLoadedLeavesTheButtonWithoutOne)
{
    // 397 and 398 come from ControlsTest.rc: an empty resource and bytes that are no PNG.
    const struct {
        UINT id;
        const char* what;
    } cases[] = {{399, "missing"}, {397, "empty"}, {398, "not a PNG"}};
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        PlacedBar placed;
        placed.Create(&host, 96, 12);
        CFeedbackIconButton& button = placed.bar.m_buttons[0];
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(button.LoadPngResource(300));
            ASSERT_TRUE(button.m_image);
            ASSERT_NE(button.m_stream, nullptr);
            EXPECT_FALSE(button.LoadPngResource(c.id));
            EXPECT_FALSE(button.m_image);
            EXPECT_EQ(button.m_stream, nullptr);
        }
    });
}

TEST(FeedbackBar, TooltipNamesTheChannelUnderThePointer)
{
    // The tooltip hears of the pointer only through the bar's PreTranslateMessage, which the
    // dialog's own loop calls.
    controltest::HostDlg host;
    PlacedBar placed;
    // Shared with the watch, which outlives this test if no tooltip ever shows.
    auto shown = std::make_shared<std::wstring>();
    const INT_PTR result = guitest::RunModalThenLoop(
        host,
        [&](HWND) {
            placed.Create(&host, 96, 12);
            guitest::WhenWindowAppears(TOOLTIPS_CLASSW, [shown](HWND tooltip) {
                wchar_t text[80] = {};
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof(tool);
                tool.lpszText = text;
                if (::SendMessageW(tooltip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) *shown = text;
                ::PostMessageW(::GetWindow(tooltip, GW_OWNER), WM_COMMAND, IDOK, 0);
            });
            POINT p{12, 12};
            ::ClientToScreen(placed.bar.m_buttons[1], &p);
            ::SetCursorPos(p.x, p.y);
        },
        5000);
    ::SetCursorPos(0, 0);
    EXPECT_EQ(result, IDOK) << "no tooltip appeared";
    EXPECT_EQ(*shown, kLabels[1]);
}

namespace {

// Points the shell's handler of http and https links at a program that does not exist, so that
// opening a link fails for real; puts the handlers back when it goes. The originals are also kept
// in the registry, so a run that crashed is repaired by the next one.
class BrokenLinkHandlers {
public:
    BrokenLinkHandlers()
    {
        for (const wchar_t* scheme : {L"http", L"https"}) {
            std::wstring original;
            if (!Read(HKEY_CURRENT_USER, kBackupKey, scheme, original)) {
                if (!Read(HKEY_CLASSES_ROOT, Command(scheme).c_str(), nullptr, original)) continue;
                Write(HKEY_CURRENT_USER, kBackupKey, scheme, original);
            }
            m_saved.emplace_back(scheme, original);
            Write(HKEY_CLASSES_ROOT, Command(scheme).c_str(), nullptr,
                  L"\"C:\\no-such-folder\\no-such-browser.exe\" \"%1\"");
        }
    }
    ~BrokenLinkHandlers()
    {
        for (const auto& saved : m_saved) Write(HKEY_CLASSES_ROOT, Command(saved.first).c_str(), nullptr, saved.second);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kBackupKey);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VarnelleTests");
    }
    BrokenLinkHandlers(const BrokenLinkHandlers&) = delete;
    BrokenLinkHandlers& operator=(const BrokenLinkHandlers&) = delete;

private:
    static constexpr const wchar_t* kBackupKey = L"Software\\VarnelleTests\\LinkHandlers";
    static std::wstring Command(const std::wstring& scheme) { return scheme + L"\\shell\\open\\command"; }
    static bool Read(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring& value)
    {
        wchar_t buffer[1024] = {};
        DWORD bytes = sizeof(buffer);
        if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) return false;
        value = buffer;
        return true;
    }
    static void Write(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value)
    {
        HKEY opened = nullptr;
        if (::RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
            return;
        ::RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(opened);
    }
    std::vector<std::pair<std::wstring, std::wstring>> m_saved;
};

// What the message box that a click on the button brings up showed; the box is read and closed
// from inside its own modal loop.
struct SeenBox {
    bool found = false;
    std::wstring caption, text;
    HWND owner = nullptr;
    bool okButton = false, cancelButton = false;
};

SeenBox ClickAndReadBox(HWND button)
{
    // Shared with the watch, which outlives this call if no box comes up.
    auto seen = std::make_shared<SeenBox>();
    guitest::WhenWindowAppears(L"#32770", [seen](HWND box) {
        seen->found = true;
        seen->caption = guitest::WindowText(box);
        seen->text = guitest::MessageBoxText(box);
        seen->owner = ::GetWindow(box, GW_OWNER);
        seen->okButton = ::GetDlgItem(box, IDOK) != nullptr;
        seen->cancelButton = ::GetDlgItem(box, IDCANCEL) != nullptr;
        guitest::PressOk(box);
    });
    ::SendMessageW(button, BM_CLICK, 0, 0);
    return *seen;
}

} // namespace

TEST(FeedbackBar, LinkThatCannotBeOpenedIsReportedWithTheLink)
{
    BrokenLinkHandlers broken;
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        PlacedBar placed;
        placed.Create(&host, 96, 12);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::wstring link = kFeedbackEntries[i].link;
            ASSERT_FALSE(link.empty());
            const SeenBox box = ClickAndReadBox(placed.bar.m_buttons[i]);
            ASSERT_TRUE(box.found) << "no message box";
            EXPECT_EQ(box.caption, kBarText);
            EXPECT_EQ(box.text,
                      std::wstring(L"无法打开") + kLabels[i] + L"链接，请检查默认浏览器是否可用。\n\n" + link);
            EXPECT_EQ(box.owner, dlg);
            EXPECT_TRUE(box.okButton);
            EXPECT_FALSE(box.cancelButton);
        }
    });
}
