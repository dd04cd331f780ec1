#include "FlatEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ControlTestSupport.h"
#include "RoundedRect.h"
#include "SystemLibrary.h"

namespace {

constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kDisabledFill = RGB(0xF1, 0xF5, 0xF9);
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

struct Look {
    const char* name;
    COLORREF fill;
    COLORREF border;
    float width;
};
const Look kRest{"rest", kWhite, RGB(0x94, 0xA3, 0xB8), 1.25f};
const Look kFocused{"focused", kWhite, RGB(0xEF, 0x44, 0x44), 1.5f};
const Look kDisabled{"disabled", kDisabledFill, RGB(0xE2, 0xE8, 0xF0), 1.0f};

// Client rectangle in window coordinates.
RECT ClientInWindow(HWND hwnd)
{
    RECT window{};
    RECT client{};
    ::GetWindowRect(hwnd, &window);
    ::GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    ::OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    return client;
}

// The rounded painter's drawing of a whole box of this size in one look, on a bitmap of the box's
// own surface kind (Wine's GDI+ rasterises some curves differently on a DIB section). The box must
// show all of it outside its client area.
guitest::Capture ReferenceFrame(HWND edit, const Look& look)
{
    RECT window{};
    ::GetWindowRect(edit, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    HDC source = ::GetWindowDC(edit);
    HDC memory = ::CreateCompatibleDC(source);
    HBITMAP bitmap = ::CreateCompatibleBitmap(source, width, height);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    {
        CDC dc(memory);
        PaintRoundedRect(&dc, RECT{0, 0, width, height}, 6, look.fill, look.border, kWhite, look.width);
    }
    guitest::Capture reference = guitest::CaptureDC(memory, 0, 0, width, height);
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(edit, source);
    return reference;
}

// Checks what the box shows right now, without letting anything repaint first.
void ExpectLook(HWND edit, const Look& look, COLORREF clientBack)
{
    SCOPED_TRACE(look.name);
    const guitest::Capture seen = controltest::CaptureWindowAsIs(edit);
    const int w = seen.width;
    const int h = seen.height;
    const RECT client = ClientInWindow(edit);

    EXPECT_EQ(seen.at(0, 0), kWhite);
    EXPECT_EQ(seen.at(w - 1, 0), kWhite);
    EXPECT_EQ(seen.at(0, h - 1), kWhite);
    EXPECT_EQ(seen.at(w - 1, h - 1), kWhite);
    // The outline lies on the edge pixel, or on its inner neighbour where Wine draws it (Wine also
    // pushes the right and bottom outlines off the bitmap, so only the top and left are looked at).
    EXPECT_TRUE(seen.at(w / 2, 0) == look.border || seen.at(w / 2, 1) == look.border);
    EXPECT_TRUE(seen.at(0, h / 2) == look.border || seen.at(1, h / 2) == look.border);
    EXPECT_EQ(seen.at(4, h / 2), look.fill);
    EXPECT_EQ(seen.at(w - 5, h / 2), look.fill);
    // The edit's own background, right of any caret.
    EXPECT_EQ(seen.at(client.right - 3, h / 2), clientBack);

    // Everything around the client area is the painter's frame, pixel for pixel; this also tells
    // the pen widths apart where the platform's rasteriser does.
    const guitest::Capture reference = ReferenceFrame(edit, look);
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const POINT p{x, y};
            if (::PtInRect(&client, p) || seen.at(x, y) == reference.at(x, y)) continue;
            if (mismatches++ == 0)
                first << "first at " << x << "," << y << ": " << std::hex << seen.at(x, y) << " not "
                      << reference.at(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0) << first.str();
}

} // namespace

TEST(FlatEdit, ClientAreaIsInsetByAFixedMarginAtEverySize)
{
    // The box's height and width at 96, 120, 144 and 192 DPI, and the main dialog's folder box:
    // the margin stays 9 and 5 pixels whatever the size.
    const SIZE sizes[] = {{300, 32}, {375, 40}, {450, 48}, {600, 64}, {627, 48}};
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        for (SIZE size : sizes) {
            for (bool bordered : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy << (bordered ? " bordered" : ""));
                CFlatEdit edit;
                if (bordered) {
                    // As if it came from a dialog template with the system's border styles.
                    HWND raw =
                        ::CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, L"EDIT", L"", kEditStyle | WS_BORDER, 10,
                                          10, size.cx, size.cy, host.GetSafeHwnd(), nullptr, nullptr, nullptr);
                    ASSERT_TRUE(edit.SubclassWindow(raw));
                } else {
                    ASSERT_TRUE(edit.Create(kEditStyle, RECT{10, 10, 10 + size.cx, 10 + size.cy}, &host, IDC_GAME_DIR));
                }
                const RECT client = ClientInWindow(edit);
                EXPECT_EQ(client.left, 9);
                EXPECT_EQ(client.top, 5);
                EXPECT_EQ(client.right - client.left, size.cx - 18);
                EXPECT_EQ(client.bottom - client.top, size.cy - 10);
                EXPECT_EQ(edit.GetStyle() & WS_BORDER, 0u);
                EXPECT_EQ(edit.GetExStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0u);
                EXPECT_EQ(edit.SendMessage(EM_GETMARGINS), 0);

                // Resizing keeps the margin.
                edit.SetWindowPos(nullptr, 0, 0, 300, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                EXPECT_EQ(guitest::ClientSize(edit).cx, 282);
                EXPECT_EQ(guitest::ClientSize(edit).cy, 22);
            }
        }
    });
}

TEST(FlatEdit, MarginAndFrameDoNotFollowTheSystemDpi)
{
    const UINT dpi = guitest::ChildSystemDpi();
    if (dpi == 0) {
        EXPECT_EQ(guitest::RunSelfAtSystemDpi(120, "FlatEdit.MarginAndFrameDoNotFollowTheSystemDpi"), 0);
        EXPECT_EQ(guitest::RunSelfAtSystemDpi(144, "FlatEdit.MarginAndFrameDoNotFollowTheSystemDpi"), 0);
        return;
    }
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        ASSERT_EQ(guitest::WindowDpi(dlg), dpi);
        CFlatEdit edit;
        ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 320, 52}, &host, IDC_GAME_DIR));
        const RECT client = ClientInWindow(edit);
        EXPECT_EQ(client.left, 9);
        EXPECT_EQ(client.top, 5);
        EXPECT_EQ(client.right, 291);
        EXPECT_EQ(client.bottom, 27);
        edit.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        ExpectLook(edit, kRest, kWhite);
        edit.SetFocus();
        ExpectLook(edit, kFocused, kWhite);
    });
}

TEST(FlatEdit, FrameFollowsFocusAndEnabledStateAtOnce)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatEdit edit;
        ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 320, 52}, &host, IDC_GAME_DIR));
        CButton other;
        ASSERT_TRUE(other.Create(L"other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{20, 80, 120, 110}, &host, IDOK));
        other.SetFocus();
        guitest::Pump(20);

        // Each change is checked before any message is pumped: the frame must already be there.
        const struct {
            const char* what;
            std::function<void()> act;
            const Look& look;
            COLORREF client;
        } steps[] = {
            {"at rest", [&] { edit.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW); }, kRest,
             kWhite},
            {"focus in", [&] { edit.SetFocus(); }, kFocused, kWhite},
            {"focus out", [&] { other.SetFocus(); }, kRest, kWhite},
            {"focus in again", [&] { edit.SetFocus(); }, kFocused, kWhite},
            {"disabled while focused", [&] { edit.EnableWindow(FALSE); }, kDisabled, kDisabledFill},
            // The system takes the focus from a disabled window; a focus message still must not
            // bring the focus look back while disabled.
            {"focus message while disabled", [&] { edit.SendMessage(WM_SETFOCUS); }, kDisabled, kDisabledFill},
            {"focus lost while disabled", [&] { edit.SendMessage(WM_KILLFOCUS); }, kDisabled, kDisabledFill},
            {"enabled again", [&] { edit.EnableWindow(TRUE); }, kRest, kWhite},
            {"focus in after enabling", [&] { edit.SetFocus(); }, kFocused, kWhite},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            ExpectLook(edit, step.look, step.client);
        }
    });
}

TEST(FlatEdit, FramePaintingLeavesTheClientAreaAlone)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatEdit edit;
        ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 320, 52}, &host, IDC_GAME_DIR));
        guitest::Pump(20);

        constexpr COLORREF kMarker = RGB(0x7F, 0x00, 0x7F);
        RECT client{};
        edit.GetClientRect(&client);
        {
            CClientDC dc(&edit);
            dc.FillSolidRect(client, kMarker);
        }
        edit.SendMessage(WM_NCPAINT, 1);

        const guitest::Capture seen = controltest::CaptureWindowAsIs(edit);
        const RECT inWindow = ClientInWindow(edit);
        for (int y = inWindow.top; y < inWindow.bottom; ++y)
            for (int x = inWindow.left; x < inWindow.right; ++x) ASSERT_EQ(seen.at(x, y), kMarker) << x << "," << y;
        EXPECT_EQ(seen.at(4, seen.height / 2), kWhite);
        EXPECT_EQ(seen.at(0, 0), kWhite);
    });
}

TEST(FlatEdit, TakesUxthemeFromTheSystemFolderOnlyAndWorksWithoutIt)
{
    static std::vector<std::pair<std::wstring, DWORD>> loads;
    loads.clear();
    const LoadLibraryHook saved = g_loadLibraryEx;
    g_loadLibraryEx = [](LPCWSTR name, HANDLE, DWORD flags) WINAPI -> HMODULE {
        loads.emplace_back(name, flags);
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    };
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        CFlatEdit edit;
        ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 320, 52}, &host, IDC_GAME_DIR));
        EXPECT_EQ(ClientInWindow(edit).left, 9);
        edit.SetWindowText(L"D:\\穿越火线");
        EXPECT_EQ(guitest::WindowText(edit), L"D:\\穿越火线");
        edit.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        ExpectLook(edit, kRest, kWhite);
    });
    g_loadLibraryEx = saved;
    EXPECT_EQ(loads, (std::vector<std::pair<std::wstring, DWORD>>{{L"uxtheme.dll", LOAD_LIBRARY_SEARCH_SYSTEM32}}));
}

TEST(FlatEdit, AnswersTheReflectedColourRequestWithItsBrush)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND dlg) {
        CFlatEdit edit;
        ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 320, 52}, &host, IDC_GAME_DIR));

        const struct {
            BOOL enabled;
            UINT request; // what the edit sends in that state
            COLORREF text, back;
        } cases[] = {
            {TRUE, WM_CTLCOLOREDIT, RGB(0x1E, 0x29, 0x3B), kWhite},
            {FALSE, WM_CTLCOLORSTATIC, RGB(0x94, 0xA3, 0xB8), kDisabledFill},
            {TRUE, WM_CTLCOLOREDIT, RGB(0x1E, 0x29, 0x3B), kWhite},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "enabled " << c.enabled);
            edit.EnableWindow(c.enabled);
            HDC dc = ::CreateCompatibleDC(nullptr);
            ::SetTextColor(dc, RGB(1, 2, 3));
            ::SetBkColor(dc, RGB(4, 5, 6));
            auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(dlg, c.request, reinterpret_cast<WPARAM>(dc),
                                                                 reinterpret_cast<LPARAM>(edit.GetSafeHwnd())));
            EXPECT_EQ(brush, static_cast<HBRUSH>(edit.m_brush));
            LOGBRUSH logBrush{};
            ASSERT_EQ(::GetObjectW(brush, sizeof(logBrush), &logBrush), static_cast<int>(sizeof(logBrush)));
            EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_SOLID));
            EXPECT_EQ(logBrush.lbColor, c.back);
            EXPECT_EQ(::GetTextColor(dc), c.text);
            EXPECT_EQ(::GetBkColor(dc), c.back);
            ::DeleteDC(dc);
        }
    });
}

TEST(FlatEdit, ZeroSizedBoxGetsNoFrame)
{
    controltest::HostDlg host;
    guitest::RunModal(host, [&](HWND) {
        const SIZE sizes[] = {{0, 0}, {300, 0}, {0, 32}};
        for (SIZE size : sizes) {
            SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
            CFlatEdit edit;
            ASSERT_TRUE(edit.Create(kEditStyle, RECT{20, 20, 20 + size.cx, 20 + size.cy}, &host, IDC_GAME_DIR));
            edit.SendMessage(WM_NCPAINT, 1);
            edit.SetFocus();
            edit.EnableWindow(FALSE);
            edit.EnableWindow(TRUE);
            guitest::Pump(20);
            RECT client{};
            edit.GetClientRect(&client);
            EXPECT_TRUE(::IsRectEmpty(&client));
            EXPECT_TRUE(edit.IsWindow());
        }
    });
}
