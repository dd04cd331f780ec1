// The status line on its own: a text that fits is drawn as the system's static draws it; a longer
// one ends in "…" on its last line, and the whole text stays its name and shows as its tooltip.
#include "StatusLine.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "UiFont.h"
#include "resource.h"

namespace {

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
// Where the main dialog puts it at 96 DPI: two lines of its 14-pixel body font.
const RECT kPlace{36, 234, 36 + 528, 234 + 36};

// The last three runs of inked columns in rows [top, bottom) of a capture on background back,
// right to left, each with the width and height of its ink.
struct InkRun {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

std::vector<InkRun> LastInkRuns(const guitest::Capture& c, int top, int bottom, COLORREF back)
{
    std::vector<InkRun> runs;
    bool inRun = false;
    for (int x = c.width - 1; x >= 0 && runs.size() <= 3; --x) {
        bool ink = false;
        for (int y = top; y < bottom && y < c.height; ++y) {
            if (c.at(x, y) == back) continue;
            if (!inRun && !ink) runs.emplace_back();
            ink = true;
            InkRun& run = runs.back();
            run.left = std::min(run.left, x);
            run.right = std::max(run.right, x);
            run.top = std::min(run.top, y);
            run.bottom = std::max(run.bottom, y);
        }
        inRun = ink;
    }
    if (runs.size() > 3) runs.pop_back();
    return runs;
}

} // namespace

TEST(StatusLine, TextThatFitsLooksAsTheSystemsStaticDrawsIt)
{
    controltest::HostDlg host;
    CFont font;
    font.Attach(CreateUiFont(14, FW_NORMAL));
    guitest::RunModal(host, [&](HWND) {
        const wchar_t text[] = L"无法访问游戏 Option 目录：拒绝访问。\n（错误代码 5）请以管理员身份运行";
        CStatusLine line;
        ASSERT_TRUE(line.Create(text, kStyle, kPlace, &host, IDC_STATUS));
        line.SetFont(&font);
        const guitest::Capture ours = guitest::CaptureClient(line);
        ::ShowWindow(line, SW_HIDE);

        // The system's static in the same place, with the same ID, font and text.
        CStatic twin;
        ASSERT_TRUE(twin.Create(text, kStyle, kPlace, &host, IDC_STATUS));
        twin.SetFont(&font);
        const guitest::Capture system = guitest::CaptureClient(twin);
        EXPECT_EQ(ours.pixels, system.pixels);
        const COLORREF back = system.at(system.width - 1, system.height - 1);
        EXPECT_GT(std::count_if(ours.pixels.begin(), ours.pixels.end(), [&](COLORREF p) { return p != back; }), 40);
        twin.DestroyWindow();
        line.DestroyWindow();
    });
}

TEST(StatusLine, LongTextEndsInAnEllipsisAndKeepsTheWholeTextAsNameAndTooltip)
{
    // As long as the failure for a source gone missing, which names its path.
    const std::wstring text =
        L"无法读取程序目录中的 Option_SocialFunctionControl.txt：系统找不到指定的文件。（错误码 2）\n"
        L"C:\\program dir\\一个名字很长的文件夹，放着程序和它要复制的配置文件，还有别的东西\\"
        L"Option_SocialFunctionControl.txt\n请将 TXT 与程序放在同一目录。";
    controltest::HostDlg host;
    CFont font;
    font.Attach(CreateUiFont(14, FW_NORMAL));
    CStatusLine line;
    guitest::Capture seen;
    std::wstring name;
    int lineHeight = 0;
    int ellipsisWidth = 0;
    auto tip = std::make_shared<std::wstring>();
    const INT_PTR result = guitest::RunModalThenLoop(
        host,
        [&](HWND dialog) {
            ASSERT_TRUE(line.Create(L"", kStyle, kPlace, &host, IDC_STATUS));
            line.SetFont(&font);
            line.SetWindowText(text.c_str());
            seen = guitest::CaptureClient(line);
            name = guitest::WindowText(line);
            {
                CClientDC dc(&line);
                dc.SelectObject(font.GetSafeHandle());
                TEXTMETRICW metrics{};
                ::GetTextMetricsW(dc.GetSafeHdc(), &metrics);
                lineHeight = metrics.tmHeight;
                SIZE size{};
                ::GetTextExtentPoint32W(dc.GetSafeHdc(), L"\x2026", 1, &size);
                ellipsisWidth = size.cx;
            }

            // The whole text shows as the tooltip once the pointer rests on the line.
            HWND status = line;
            guitest::WhenWindowAppears(TOOLTIPS_CLASSW, [tip, status, dialog](HWND tooltip) {
                std::wstring shown(2048, L'\0');
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof(tool);
                tool.hwnd = dialog;
                tool.uId = reinterpret_cast<UINT_PTR>(status);
                tool.lpszText = &shown[0];
                ::SendMessageW(tooltip, TTM_GETTEXTW, shown.size(), reinterpret_cast<LPARAM>(&tool));
                *tip = shown.c_str();
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
            // The tooltip hears of the pointer only through the line's PreTranslateMessage, which
            // the dialog's own loop calls: nothing is pumped here.
            POINT p{(kPlace.right - kPlace.left) / 2, (kPlace.bottom - kPlace.top) / 2};
            ::ClientToScreen(line, &p);
            ::SetCursorPos(p.x, p.y);
        },
        5000);
    ::SetCursorPos(0, 0);
    EXPECT_EQ(result, IDCANCEL) << "no tooltip appeared";
    EXPECT_EQ(name, text);
    EXPECT_EQ(*tip, text);

    // The second line ends in "…": three small dots in a row, within the ellipsis' width.
    ASSERT_GT(lineHeight, 0);
    ASSERT_GE(seen.height, lineHeight + lineHeight / 2);
    const COLORREF back = seen.at(seen.width - 1, seen.height - 1);
    const std::vector<InkRun> dots = LastInkRuns(seen, lineHeight, 2 * lineHeight, back);
    ASSERT_EQ(dots.size(), 3u);
    const int dotSize = std::max(2, lineHeight / 6);
    for (const InkRun& dot : dots) {
        EXPECT_LE(dot.right - dot.left, dotSize);
        EXPECT_LE(dot.bottom - dot.top, dotSize);
        EXPECT_EQ(dot.top, dots[0].top);
    }
    EXPECT_LE(dots[0].right - dots[2].left, ellipsisWidth);
}
