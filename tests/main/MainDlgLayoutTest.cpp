// Controls, layout, DPI and painting of the main dialog, on the real window.
#include "MainDlgFixture.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using maintest::MainDlgTest;
using maintest::Scale;

namespace {

constexpr COLORREF kBack = RGB(0xF8, 0xFA, 0xFC);
constexpr COLORREF kCard = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCardBorder = RGB(0xE2, 0xE8, 0xF0);
constexpr wchar_t kStatusSample[] = L"状态 ■■■■";

struct ControlSpec {
    int id;
    const wchar_t* className;
    DWORD style;
    const wchar_t* text;
    int fontHeight; // at 96 DPI
    RECT layout;    // left, top, width, height at 96 DPI
};

const ControlSpec kControls[] = {
    {IDC_STEP1_NUMBER, L"Static", 0x50000080, L"01", 14, {36, 31, 24, 22}},
    {IDC_STEP1_TITLE, L"Static", 0x50000080, L"选择游戏目录", 15, {68, 29, 480, 24}},
    {IDC_GAME_DIR, L"Edit", 0x50010080, L"", 14, {36, 68, 418, 32}},
    {IDC_BROWSE, L"Button", 0x5001000B, L"选择目录", 14, {466, 68, 98, 32}},
    {IDC_STEP2_NUMBER, L"Static", 0x50000080, L"02", 14, {36, 140, 24, 22}},
    {IDC_STEP2_TITLE, L"Static", 0x50000080, L"替换称号配置", 15, {68, 138, 480, 24}},
    {IDC_FILE_NAME, L"Static", 0x50000080, L"Option_SocialFunctionControl.txt", 14, {36, 174, 418, 22}},
    {IDC_SOURCE_INFO, L"Static", 0x50000080, nullptr, 12, {36, 198, 418, 20}},
    {IDC_REPLACE, L"Button", 0x5001000B, L"替换", 14, {466, 177, 98, 36}},
    {IDC_STATUS, L"Static", 0x50000080, nullptr, 14, {36, 234, 528, 36}},
    {IDC_HINT, L"Static", 0x50000080, L"如需恢复请直接使用WeGame修复游戏功能", 12, {20, 300, 350, 21}},
};

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

void CheckLayoutAndFonts(HWND dialog, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << "dpi " << dpi);
    guitest::ExpectWindowForClient(dialog, Scale(600, dpi), Scale(330, dpi), dpi);
    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(spec.id);
        HWND control = ::GetDlgItem(dialog, spec.id);
        const RECT r = guitest::ChildRect(control);
        EXPECT_EQ(r.left, Scale(spec.layout.left, dpi));
        EXPECT_EQ(r.top, Scale(spec.layout.top, dpi));
        EXPECT_EQ(r.right - r.left, Scale(spec.layout.right, dpi));
        EXPECT_EQ(r.bottom - r.top, Scale(spec.layout.bottom, dpi));
        EXPECT_EQ(guitest::FontHeight(control), Scale(spec.fontHeight, dpi));
    }
    // The feedback bar's bottom-right corner sits at (580, 320).
    const RECT bar = guitest::ChildRect(::GetDlgItem(dialog, IDC_FEEDBACK_BAR));
    EXPECT_EQ(bar.right, Scale(580, dpi));
    EXPECT_EQ(bar.bottom, Scale(320, dpi));
    auto* owner = dynamic_cast<CMainDlg*>(CWnd::FromHandle(dialog));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(Drive(*owner).FeedbackBar().m_font, static_cast<HFONT>(Drive(*owner).SmallFont()));
}

// What a status capture held, for a failure seen only on a loaded machine: a status changed
// behind the test's back, a line covered on screen (its clip box) or no paint at all.
std::string StatusCaptureReport(CMainDlg& dlg, HWND status, const guitest::Capture& c)
{
    std::map<COLORREF, int> colours;
    for (COLORREF p : c.pixels) ++colours[p];
    HDC dc = ::GetDC(status);
    RECT clip{};
    const int region = ::GetClipBox(dc, &clip);
    ::ReleaseDC(status, dc);
    std::ostringstream out;
    out << "kind now " << Drive(dlg).Kind() << ", text kept " << (Drive(dlg).StatusText() == kStatusSample)
        << ", clip box " << clip.left << "," << clip.top << "-" << clip.right << "," << clip.bottom << " (type "
        << region << "), colours (0xBBGGRR:count):" << std::hex;
    for (const auto& [colour, count] : colours) out << " " << colour << ":" << std::dec << count << std::hex;
    return out.str();
}

bool IsDivider(const guitest::Capture& c, int x, int y)
{
    return c.at(x, y) == kCardBorder;
}

void CheckPainting(HWND dialog, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << "dpi " << dpi);
    auto s = [dpi](int v) { return Scale(v, dpi); };
    const guitest::Capture c = guitest::CaptureClient(dialog);
    ASSERT_GE(c.width, s(600));
    EXPECT_EQ(c.at(s(5), s(5)), kBack);
    EXPECT_EQ(c.at(s(300), s(121)), kBack); // between the cards
    for (int top : {16, 126}) {
        EXPECT_EQ(c.at(s(20), s(top)), kBack); // rounded corner shows the background
        EXPECT_EQ(c.at(s(580) - 1, s(top)), kBack);
        EXPECT_EQ(c.at(s(20) + s(4), s(top) + s(3) + s(60)), kCard); // inside, left of the controls
        EXPECT_TRUE(c.at(s(300), s(top)) == kCardBorder || c.at(s(300), s(top) + 1) == kCardBorder);
    }
    // The divider: 1 pixel at 96 and 120, 2 at 144; nothing right under it.
    const int top = s(224);
    for (int row = 0; row < s(1); ++row) EXPECT_TRUE(IsDivider(c, s(300), top + row)) << row;
    EXPECT_EQ(c.at(s(300), top + s(1)), kCard);
    EXPECT_EQ(c.at(s(300), top - 1), kCard);
    EXPECT_EQ(c.at(s(36) - 1, top), kCard);
}

// The caption and taskbar icons have the DPI's small and big icon sizes; where the icon has a
// frame of that size, they are that frame.
void CheckIcons(HWND dialog, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << "dpi " << dpi);
    const int sizes[] = {Scale(16, dpi), Scale(32, dpi)};
    const WPARAM kinds[] = {ICON_SMALL, ICON_BIG};
    const std::vector<int> frames = {16, 24, 32, 48, 64, 96, 128, 192, 256};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        const auto icon = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, kinds[i], 0));
        EXPECT_EQ(guitest::IconWidth(icon), sizes[i]);
        if (std::find(frames.begin(), frames.end(), sizes[i]) == frames.end()) continue;
        HICON frame = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                      IMAGE_ICON, sizes[i], sizes[i], 0));
        EXPECT_EQ(guitest::DrawIconOnWhite(icon, sizes[i]).pixels, guitest::DrawIconOnWhite(frame, sizes[i]).pixels);
        ::DestroyIcon(frame);
    }
}

// The exact client area, layout, painting and icons when the process starts at the dialog's DPI.
void CheckAtSystemDpi(UINT dpi)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        EXPECT_EQ(Drive(dlg).Dpi(), dpi);
        EXPECT_EQ(guitest::ClientSize(dialog).cx, Scale(600, dpi));
        EXPECT_EQ(guitest::ClientSize(dialog).cy, Scale(330, dpi));
        // The size announced for this DPI is the size that gives this exact client area.
        RECT window{};
        ::GetWindowRect(dialog, &window);
        const SIZE announced = guitest::AnnouncedSize(dialog, dpi);
        EXPECT_EQ(announced.cx, window.right - window.left);
        EXPECT_EQ(announced.cy, window.bottom - window.top);
        CheckLayoutAndFonts(dialog, dpi);
        CheckPainting(dialog, dpi);
        CheckIcons(dialog, dpi);
    });
}

} // namespace

TEST_F(MainDlgTest, ControlsIdsClassesStylesTextsFontsAndTabOrder)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        EXPECT_EQ(guitest::WindowText(dialog), L"Varnelle - Qorvath");
        EXPECT_TRUE(::GetWindowLongPtrW(dialog, GWL_STYLE) & WS_CLIPCHILDREN);
        EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_BROWSE));

        // Creation order is tab order: the children follow each other in z-order.
        std::vector<int> order;
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            order.push_back(::GetDlgCtrlID(child));
        std::vector<int> expected;
        for (const ControlSpec& spec : kControls) expected.push_back(spec.id);
        expected.push_back(IDC_FEEDBACK_BAR);
        ASSERT_EQ(order, expected);

        for (const ControlSpec& spec : kControls) {
            SCOPED_TRACE(spec.id);
            HWND control = ::GetDlgItem(dialog, spec.id);
            EXPECT_EQ(ClassOf(control), spec.className);
            // Enabled state is not part of the style the control was created with.
            EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & ~WS_DISABLED, spec.style);
            if (spec.text) {
                EXPECT_EQ(guitest::WindowText(control), spec.text);
            }
        }
        HWND edit = ::GetDlgItem(dialog, IDC_GAME_DIR);
        EXPECT_EQ(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 32760);
        wchar_t cue[64] = {};
        EXPECT_TRUE(::SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64));
        EXPECT_STREQ(cue, L"请选择包含 rez 文件夹的游戏根目录");
        CheckLayoutAndFonts(dialog, 96);
        EXPECT_EQ(Drive(dlg).BrowseButton().m_radius, 6);
        EXPECT_EQ(Drive(dlg).ReplaceButton().m_style, 0);
        EXPECT_EQ(Drive(dlg).BrowseButton().m_style, 1);
    });
}

TEST_F(MainDlgTest, DpiChangesRebuildSizeLayoutFontsAndPainting)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        CheckPainting(dialog, 96);
        for (UINT dpi : {120u, 144u, 192u, 96u}) {
            RECT before{};
            ::GetWindowRect(dialog, &before);
            // The suggested rectangle carries the size the dialog announced: it is kept as it is.
            const RECT suggested = guitest::ChangeDpi(dialog, dpi);
            RECT after{};
            ::GetWindowRect(dialog, &after);
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
            EXPECT_TRUE(::EqualRect(&after, &suggested));
            EXPECT_EQ(Drive(dlg).Dpi(), dpi);
            EXPECT_EQ(Drive(dlg).ReplaceButton().m_radius, Scale(6, dpi));
            CheckLayoutAndFonts(dialog, dpi);
            if (dpi != 192) CheckPainting(dialog, dpi); // 192 outgrows the screen's window surface
        }
    });
}

TEST_F(MainDlgTest, ExactClientAreaAtSystemDpi)
{
    const UINT dpi = guitest::ChildSystemDpi();
    if (dpi == 0) {
        for (UINT child : {120u, 144u, 192u})
            EXPECT_EQ(guitest::RunSelfAtSystemDpi(child, "MainDlgTest.ExactClientAreaAtSystemDpi"), 0) << child;
        // Windows 7 and 8 have none of the DPI functions of Windows 10: the dialog is built at the
        // system DPI all the same.
        guitest::RunWithoutNewerDpiFunctions([] { CheckAtSystemDpi(guitest::ScreenDpi()); }); // 96 here
        return;
    }
    ASSERT_EQ(guitest::ScreenDpi(), dpi);
    CheckAtSystemDpi(dpi);
    guitest::RunWithoutNewerDpiFunctions([dpi] { CheckAtSystemDpi(dpi); });
}

TEST_F(MainDlgTest, CaptionIconsFollowTheDpi)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        CheckIcons(dialog, 96);
        for (UINT dpi : {120u, 144u, 96u}) {
            guitest::ChangeDpi(dialog, dpi);
            CheckIcons(dialog, dpi);
        }
    });
}

TEST_F(MainDlgTest, MinimisingDoesNotLayOutAndRestoringDoes)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        HWND hint = ::GetDlgItem(dialog, IDC_HINT);
        ::SetWindowPos(hint, nullptr, 3, 3, 10, 10, SWP_NOZORDER);
        ::SendMessageW(dialog, WM_SIZE, SIZE_MINIMIZED, 0);
        EXPECT_EQ(guitest::ChildRect(hint).left, 3);
        ::SendMessageW(dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 330));
        EXPECT_EQ(guitest::ChildRect(hint).left, 20);
        EXPECT_EQ(guitest::ChildRect(hint).top, 300);
    });
}

TEST_F(MainDlgTest, TextColoursByControlAndStatusKind)
{
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        auto ask = [&](int id, UINT message = WM_CTLCOLORSTATIC) {
            HWND control = ::GetDlgItem(dialog, id);
            HDC dc = ::GetDC(control);
            const auto brush = reinterpret_cast<HBRUSH>(
                ::SendMessageW(dialog, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
            const COLORREF text = ::GetTextColor(dc);
            const COLORREF back = ::GetBkColor(dc);
            ::ReleaseDC(control, dc);
            return std::make_tuple(text, back, brush);
        };
        const HBRUSH card = Drive(dlg).CardBrush();
        const HBRUSH plain = Drive(dlg).BackBrush();
        const struct {
            int id;
            COLORREF text, back;
            HBRUSH brush;
        } cases[] = {
            {IDC_STEP1_NUMBER, RGB(0xEF, 0x44, 0x44), kCard, card},
            {IDC_STEP2_NUMBER, RGB(0xEF, 0x44, 0x44), kCard, card},
            {IDC_STEP1_TITLE, RGB(0x1E, 0x29, 0x3B), kCard, card},
            {IDC_FILE_NAME, RGB(0x1E, 0x29, 0x3B), kCard, card},
            {IDC_SOURCE_INFO, RGB(0x64, 0x74, 0x8B), kCard, card},
            {IDC_HINT, RGB(0x64, 0x74, 0x8B), kBack, plain},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(ask(c.id), std::make_tuple(c.text, c.back, c.brush));
        }
        EXPECT_EQ(std::get<2>(ask(0, WM_CTLCOLORDLG)), plain);

        const struct {
            StatusKind kind;
            COLORREF colour;
        } kinds[] = {{StatusNeutral, RGB(0x64, 0x74, 0x8B)},
                     {StatusReady, RGB(0x64, 0x74, 0x8B)},
                     {StatusSuccess, RGB(0x16, 0x65, 0x34)},
                     {StatusError, RGB(0xB9, 0x1C, 0x1C)}};
        HWND status = ::GetDlgItem(dialog, IDC_STATUS);
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.kind);
            dlg.SetStatus(k.kind, kStatusSample);
            EXPECT_EQ(ask(IDC_STATUS), std::make_tuple(k.colour, kCard, card));
            // And on screen: the status line's glyphs are drawn in that colour on white.
            ::InvalidateRect(status, nullptr, TRUE);
            const guitest::Capture c = guitest::CaptureClient(status);
            int ink = 0;
            for (COLORREF p : c.pixels) ink += p == k.colour;
            EXPECT_GT(ink, 20) << StatusCaptureReport(dlg, status, c);
            EXPECT_EQ(c.at(c.width - 2, c.height - 2), kCard);
        }

        // While a replacement runs the folder box is disabled and asks as a static: it answers with
        // its own disabled colours, those of its frame.
        Drive(dlg).FolderBox().EnableWindow(FALSE);
        const auto answer = ask(IDC_GAME_DIR);
        EXPECT_EQ(std::get<0>(answer), RGB(0x94, 0xA3, 0xB8));
        EXPECT_EQ(std::get<1>(answer), RGB(0xF1, 0xF5, 0xF9));
        const guitest::Capture edit = guitest::CaptureClient(::GetDlgItem(dialog, IDC_GAME_DIR));
        EXPECT_EQ(edit.at(edit.width - 3, edit.height / 2), RGB(0xF1, 0xF5, 0xF9)); // right of the cue text
        Drive(dlg).FolderBox().EnableWindow(TRUE);
    });
}
