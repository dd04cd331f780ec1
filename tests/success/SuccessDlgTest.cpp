#include "SuccessDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "AccPropRecorder.h"
#include "GuiTest.h"
#include "HighContrastTheme.h"
#include "resource.h"

namespace {

constexpr COLORREF kBack = RGB(0xF8, 0xFA, 0xFC);
constexpr COLORREF kCard = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBadge = RGB(0xDC, 0xFC, 0xE7);
constexpr COLORREF kCheck = RGB(0x16, 0xA3, 0x4A);
const wchar_t kBody[] = L"请登录游戏调整，调整后使用WeGame自带修复功能即可。";

int Scale(int value, UINT dpi)
{
    return ::MulDiv(value, static_cast<int>(dpi), 96);
}

// The body label's height as the dialog must compute it, measured independently.
int ExpectedBodyHeight(HWND dialog, UINT dpi)
{
    HFONT font = ::CreateFontW(-Scale(14, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei UI");
    HDC dc = ::GetDC(dialog);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT rect{0, 0, Scale(340, dpi), 0};
    ::DrawTextW(dc, kBody, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
    ::DeleteObject(font);
    return std::max(Scale(36, dpi), static_cast<int>(rect.bottom - rect.top) + Scale(2, dpi));
}

bool NearColour(const guitest::Capture& c, int x, int y, COLORREF colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (c.at(x + dx, y + dy) == colour) return true;
    return false;
}

void CheckGeometry(HWND dialog, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << "dpi " << dpi);
    auto s = [dpi](int v) { return Scale(v, dpi); };
    const int body = ExpectedBodyHeight(dialog, dpi);
    guitest::ExpectWindowForClient(dialog, s(420), std::max(s(200), s(166) + body), dpi);
    RECT clientRect{};
    ::GetClientRect(dialog, &clientRect);
    const SIZE client{clientRect.right, clientRect.bottom};

    HWND title = ::GetDlgItem(dialog, IDC_SUCCESS_TITLE);
    HWND bodyLabel = ::GetDlgItem(dialog, IDC_SUCCESS_BODY);
    HWND ok = ::GetDlgItem(dialog, IDOK);
    EXPECT_EQ(guitest::ChildRect(title).left, s(88));
    EXPECT_EQ(guitest::ChildRect(title).top, s(34));
    const RECT b = guitest::ChildRect(bodyLabel);
    EXPECT_EQ(b.left, s(40));
    EXPECT_EQ(b.bottom - b.top, body);
    const RECT o = guitest::ChildRect(ok);
    EXPECT_EQ(o.left, s(264));
    EXPECT_EQ(o.top, s(100) + body);
    EXPECT_EQ(o.right - o.left, s(116));
    EXPECT_EQ(o.bottom - o.top, s(38));
    EXPECT_EQ(guitest::FontHeight(title), s(18));
    EXPECT_EQ(guitest::FontHeight(bodyLabel), s(14));
    EXPECT_EQ(guitest::FontHeight(ok), s(14));

    const guitest::Capture c = guitest::CaptureClient(dialog);
    const int inset = s(16);
    ASSERT_GT(c.width, s(380));
    EXPECT_EQ(c.at(inset - 1, client.cy / 2), kBack); // left of the card
    EXPECT_EQ(c.at(client.cx - inset + 1, client.cy / 2), kBack);
    EXPECT_EQ(c.at(inset, inset), kBack);                    // rounded corner
    EXPECT_EQ(c.at(s(30), client.cy - inset - s(6)), kCard); // inside the card, below the labels
    // Badge: a circle of 36 at (40, 31); the check runs through (50, 49), (56, 55), (67, 43).
    EXPECT_EQ(c.at(s(58), s(40)), kBadge);
    EXPECT_EQ(c.at(s(41), s(31)), kCard); // outside the circle, inside its box
    EXPECT_TRUE(NearColour(c, s(56), s(55), kCheck));
    EXPECT_TRUE(NearColour(c, s(62), s(49), kCheck));
    EXPECT_EQ(c.at(s(58), s(49) + s(8)), kBadge); // below the check: badge again
}

void CheckAtSystemDpi(UINT dpi)
{
    CSuccessDlg dlg(nullptr);
    guitest::RunModal(dlg, [&](HWND dialog) {
        EXPECT_EQ(dlg.m_dpi, dpi);
        EXPECT_EQ(guitest::ClientSize(dialog).cx, Scale(420, dpi));
        RECT window{};
        ::GetWindowRect(dialog, &window);
        const SIZE announced = guitest::AnnouncedSize(dialog, dpi);
        EXPECT_EQ(announced.cx, window.right - window.left);
        EXPECT_EQ(announced.cy, window.bottom - window.top);
        CheckGeometry(dialog, dpi);
    });
}

} // namespace

TEST(SuccessDialog, GeometryAndPaintingAt96And144)
{
    CSuccessDlg dlg(nullptr);
    guitest::RunModal(dlg, [&](HWND dialog) {
        EXPECT_EQ(guitest::WindowText(dialog), L"替换完成");
        EXPECT_EQ(guitest::WindowText(::GetDlgItem(dialog, IDC_SUCCESS_TITLE)), L"称号设置开关已打开");
        EXPECT_EQ(guitest::WindowText(::GetDlgItem(dialog, IDC_SUCCESS_BODY)), kBody);
        EXPECT_EQ(guitest::WindowText(::GetDlgItem(dialog, IDOK)), L"知道了");
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDOK));
        EXPECT_TRUE(::GetWindowLongPtrW(dialog, GWL_STYLE) & WS_CLIPCHILDREN);
        CheckGeometry(dialog, 96);
        EXPECT_EQ(dlg.m_okButton.m_radius, 6);

        RECT before{};
        ::GetWindowRect(dialog, &before);
        const RECT suggested = guitest::ChangeDpi(dialog, 144);
        RECT after{};
        ::GetWindowRect(dialog, &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_TRUE(::EqualRect(&after, &suggested)) << "the announced size is the size taken";
        EXPECT_EQ(dlg.m_dpi, 144u);
        EXPECT_EQ(dlg.m_okButton.m_radius, 9);
        CheckGeometry(dialog, 144);
    });
}

TEST(SuccessDialog, ExactClientAreaAtSystemDpi)
{
    const UINT dpi = guitest::ChildSystemDpi();
    if (dpi == 0) {
        for (UINT child : {120u, 144u})
            EXPECT_EQ(guitest::RunSelfAtSystemDpi(child, "SuccessDialog.ExactClientAreaAtSystemDpi"), 0) << child;
        // Windows 7 and 8 have none of the DPI functions of Windows 10: the dialog is built at the
        // system DPI all the same.
        guitest::RunWithoutNewerDpiFunctions([] { CheckAtSystemDpi(guitest::ScreenDpi()); }); // 96 here
        return;
    }
    ASSERT_EQ(guitest::ScreenDpi(), dpi);
    CheckAtSystemDpi(dpi);
    guitest::RunWithoutNewerDpiFunctions([dpi] { CheckAtSystemDpi(dpi); });
}

TEST(SuccessDialog, LabelsAreColouredOnWhite)
{
    CSuccessDlg dlg(nullptr);
    guitest::RunModal(dlg, [&](HWND dialog) {
        for (int id : {IDC_SUCCESS_TITLE, IDC_SUCCESS_BODY}) {
            HWND label = ::GetDlgItem(dialog, id);
            HDC dc = ::GetDC(label);
            const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
                dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
            EXPECT_EQ(::GetTextColor(dc), id == IDC_SUCCESS_TITLE ? RGB(0x1E, 0x29, 0x3B) : RGB(0x64, 0x74, 0x8B));
            EXPECT_EQ(::GetBkColor(dc), kCard);
            EXPECT_EQ(brush, static_cast<HBRUSH>(dlg.m_cardBrush));
            ::ReleaseDC(label, dc);
        }
        // No visible edge: the label's top-left pixel is the card's white.
        const guitest::Capture c = guitest::CaptureClient(dialog);
        EXPECT_EQ(c.at(88, 34), kCard);
        EXPECT_EQ(c.at(40, 82), kCard);
    });
}

TEST(SuccessDialog, EveryWayOfClosingGivesItsResult)
{
    const struct {
        const char* name;
        void (*act)(HWND dialog);
        INT_PTR result;
    } cases[] = {
        {"Enter on the button", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDOK), WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
        {"Enter on the dialog", [](HWND d) { ::PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
        {"Escape", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
        {"button click", [](HWND d) { ::SendMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSuccessDlg dlg(nullptr);
        const INT_PTR result = guitest::RunModalThenLoop(dlg, [&](HWND dialog) { c.act(dialog); });
        EXPECT_EQ(result, c.result);
    }
}

TEST(SuccessDialog, CentredInTheWorkAreaAloneAndOverItsParent)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    CSuccessDlg alone(nullptr);
    guitest::RunModal(alone, [&](HWND dialog) {
        ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        RECT r{};
        ::GetWindowRect(dialog, &r);
        EXPECT_LE(std::abs((r.left + r.right) / 2 - (monitor.rcWork.left + monitor.rcWork.right) / 2), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - (monitor.rcWork.top + monitor.rcWork.bottom) / 2), 1);
    });

    // A plain dialog placed off-centre as the parent; it is disabled while the child runs.
    class Parent : public CDialog {
    public:
        Parent() : CDialog(IDD_MAIN_DIALOG, nullptr) {}
    } parent;
    guitest::RunModal(parent, [&](HWND parentHwnd) {
        ::SetWindowPos(parentHwnd, nullptr, 60, 80, 700, 420, SWP_NOZORDER);
        CSuccessDlg child(&parent);
        guitest::RunModal(child, [&](HWND dialog) {
            EXPECT_FALSE(::IsWindowEnabled(parentHwnd));
            RECT p{}, r{};
            ::GetWindowRect(parentHwnd, &p);
            ::GetWindowRect(dialog, &r);
            EXPECT_LE(std::abs((r.left + r.right) / 2 - (p.left + p.right) / 2), 1);
            EXPECT_LE(std::abs((r.top + r.bottom) / 2 - (p.top + p.bottom) / 2), 1);
        });
        EXPECT_TRUE(::IsWindowEnabled(parentHwnd));
    });
}

TEST(SuccessDialog, HighContrastPaintsSystemColoursUntilItGoes)
{
    guitest::HighContrastTheme theme;
    theme.Switch(true);
    CSuccessDlg dlg(nullptr);
    guitest::RunModal(dlg, [&](HWND dialog) {
        ::SetCursorPos(0, 0); // no hover
        const RECT ok = guitest::ChildRect(::GetDlgItem(dialog, IDOK));
        const struct {
            COLORREF background, card, border, badge, check, button, title;
        } looks[] = {
            {::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT),
             ::GetSysColor(COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHTTEXT), ::GetSysColor(COLOR_BTNFACE),
             ::GetSysColor(COLOR_WINDOWTEXT)},
            {kBack, kCard, RGB(0xE2, 0xE8, 0xF0), kBadge, kCheck, RGB(0xEF, 0x44, 0x44), RGB(0x1E, 0x29, 0x3B)},
        };
        for (const auto& look : looks) {
            SCOPED_TRACE(&look == looks ? "high contrast" : "after a theme change back to the palette");
            const guitest::Capture c = guitest::CaptureClient(dialog);
            EXPECT_EQ(c.at(5, 5), look.background);
            EXPECT_EQ(c.at(30, c.height - 22), look.card);
            EXPECT_TRUE(NearColour(c, 210, 17, look.border));
            EXPECT_EQ(c.at(58, 40), look.badge);
            EXPECT_TRUE(NearColour(c, 56, 55, look.check));
            EXPECT_EQ(c.at(ok.left + 5, (ok.top + ok.bottom) / 2), look.button);
            EXPECT_EQ(c.at(370, 40), look.card); // the title label's brush, right of its text
            int ink = 0;
            for (int y = 34; y < 64; ++y)
                for (int x = 88; x < 372; ++x) ink += c.at(x, y) == look.title;
            EXPECT_GT(ink, 20);

            theme.Switch(false);
            ::SendMessageW(dialog, WM_THEMECHANGED, 0, 0);
        }
    });
}

TEST(SuccessDialog, TabShowsTheKeyboardFocusOnItsButton)
{
    CSuccessDlg dlg(nullptr);
    guitest::RunModal(dlg, [&](HWND dialog) {
        ::SetCursorPos(0, 0);
        // A second stop for the focus to come from.
        CButton other;
        ASSERT_TRUE(other.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 8, 8}, &dlg, 2999));
        other.SetFocus();
        const guitest::Capture plain = guitest::CaptureClient(dlg.m_okButton);
        guitest::PressKey(VK_TAB, dialog);
        ASSERT_EQ(CWnd::GetFocus(), &dlg.m_okButton);
        EXPECT_TRUE(guitest::CaptureClient(dlg.m_okButton).pixels != plain.pixels);
    });
}

// MSAA readers read the description, UI Automation readers (Narrator) the help text. Both go with
// the window, also where the services know no live setting (Windows 7) and refuse any call naming it.
TEST(SuccessDialog, BodyTextIsReadWithTheButtonByEveryScreenReader)
{
    for (const bool windows7 : {false, true}) {
        SCOPED_TRACE(windows7 ? "Windows 7" : "Windows 8 and later");
        guitest::AccPropRecorder recorder(windows7);
        CSuccessDlg dlg(nullptr);
        HWND button = nullptr;
        guitest::RunModal(dlg, [&](HWND) {
            button = dlg.m_okButton;
            EXPECT_EQ(recorder.description[button], kBody);
            EXPECT_EQ(recorder.helpText[button], kBody);
        });
        EXPECT_EQ(recorder.description.count(button), 0u);
        EXPECT_EQ(recorder.helpText.count(button), 0u);
    }
}
