// The main dialog under a high-contrast theme: every painted colour is the system's, and without
// the theme the palette, pixel for pixel.
#include "HighContrastTheme.h"
#include "MainDlgFixture.h"

using guitest::HighContrastTheme;
using maintest::MainDlgTest;

namespace {

int Ink(const guitest::Capture& c, const RECT& area, COLORREF colour)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) count += c.at(x, y) == colour;
    return count;
}

// Within a few rows below y (GDI+ outlines land a pixel low under Wine).
bool NearRow(const guitest::Capture& c, int x, int y, COLORREF colour)
{
    for (int dy = -1; dy <= 2; ++dy)
        if (c.at(x, y + dy) == colour) return true;
    return false;
}

// What the roles paint at 96 DPI, read back from the dialog with its children.
struct Expected {
    COLORREF background, card, cardBorder, editFill, editBorder, browseFace, replaceFace, stepNumber, statusError;
};

void ExpectPainted(const guitest::Capture& c, const Expected& e)
{
    EXPECT_EQ(c.at(5, 5), e.background);
    EXPECT_EQ(c.at(24, 79), e.card); // card one, left of the folder box
    EXPECT_TRUE(NearRow(c, 300, 16, e.cardBorder));
    EXPECT_EQ(c.at(300, 224), e.cardBorder);        // the divider
    EXPECT_EQ(c.at(36 + 418 - 12, 84), e.editFill); // the folder box's client, right of the cue text
    EXPECT_TRUE(NearRow(c, 245, 68, e.editBorder));
    EXPECT_EQ(c.at(466 + 5, 68 + 16), e.browseFace);
    EXPECT_EQ(c.at(466 + 5, 177 + 18), e.replaceFace);
    EXPECT_GT(Ink(c, RECT{36, 31, 60, 53}, e.stepNumber), 5) << "\"01\"";
    EXPECT_GT(Ink(c, RECT{36, 234, 564, 270}, e.statusError), 20) << "status after a failure";
}

// While a replacement runs the folder box is disabled: its inside (right of the text) and its frame
// (left of the text) are one fill, the disabled one.
void ExpectDisabledFolderBox(CMainDlg& dlg, COLORREF fill)
{
    Drive(dlg).FolderBox().EnableWindow(FALSE);
    const guitest::Capture busy = guitest::CaptureClient(dlg.GetSafeHwnd());
    EXPECT_EQ(busy.at(36 + 418 - 12, 84), fill) << "inside";
    EXPECT_EQ(busy.at(36 + 4, 84), fill) << "frame";
    Drive(dlg).FolderBox().EnableWindow(TRUE);
}

} // namespace

TEST_F(MainDlgTest, HighContrastPaintsSystemColoursAndOtherwiseThePalette)
{
    HighContrastTheme theme;
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        ::SetCursorPos(0, 0); // no hover
        ASSERT_TRUE(guitest::PumpUntil([&] { return !dlg.Detecting(); }, 60000));
        Drive(dlg).ReplaceButton().EnableWindow(TRUE);
        dlg.SetStatus(StatusError, L"状态 ■■■■");

        // High contrast off: the palette, whatever the system colours are.
        const guitest::Capture palette = guitest::CaptureClient(dialog);
        ExpectPainted(palette, {RGB(0xF8, 0xFA, 0xFC), RGB(0xFF, 0xFF, 0xFF), RGB(0xE2, 0xE8, 0xF0),
                                RGB(0xFF, 0xFF, 0xFF), RGB(0x94, 0xA3, 0xB8), RGB(0xFF, 0xFF, 0xFF),
                                RGB(0xEF, 0x44, 0x44), RGB(0xEF, 0x44, 0x44), RGB(0xB9, 0x1C, 0x1C)});
        ExpectDisabledFolderBox(dlg, RGB(0xF1, 0xF5, 0xF9));

        // High contrast comes: Windows tells the top-level windows.
        theme.Switch(true);
        ::SendMessageW(dialog, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        const guitest::Capture contrast = guitest::CaptureClient(dialog);
        ExpectPainted(contrast,
                      {::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT),
                       ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_BTNFACE),
                       ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_WINDOWTEXT),
                       ::GetSysColor(COLOR_WINDOWTEXT)});
        ExpectDisabledFolderBox(dlg, ::GetSysColor(COLOR_BTNFACE));
        // The pictures keep their own colours, framed in the link colour.
        EXPECT_EQ(contrast.at(568, 308), palette.at(568, 308));
        EXPECT_TRUE(NearRow(contrast, 568, 297, ::GetSysColor(COLOR_HOTLIGHT)));
        EXPECT_FALSE(NearRow(palette, 568, 297, ::GetSysColor(COLOR_HOTLIGHT)));

        // While a replacement runs: the disabled folder box and buttons in the system's grey text.
        Drive(dlg).FolderBox().EnableWindow(FALSE);
        Drive(dlg).BrowseButton().EnableWindow(FALSE);
        const guitest::Capture busy = guitest::CaptureClient(dialog);
        EXPECT_TRUE(NearRow(busy, 466 + 49, 68, ::GetSysColor(COLOR_GRAYTEXT))) << "disabled button's border";
        EXPECT_EQ(busy.at(466 + 5, 68 + 16), ::GetSysColor(COLOR_BTNFACE));
        Drive(dlg).FolderBox().EnableWindow(TRUE);
        Drive(dlg).BrowseButton().EnableWindow(TRUE);
        // Disabling took the focus, and with it the button's focus ring.
        Drive(dlg).BrowseButton().SetFocus();

        // Every status kind writes in the window's text colour, never in another of the scheme.
        const struct {
            StatusKind kind;
            const wchar_t* text;
        } kinds[] = {{StatusNeutral, L"中性 ■■■■"}, {StatusReady, L"就绪 ■■■■"},
                     {StatusSuccess, L"完成 ■■■■"}, {StatusError, L"错误 ■■■■"}};
        const RECT statusArea{36, 234, 564, 270};
        for (const auto& k : kinds) {
            SCOPED_TRACE(testing::Message() << "status kind " << k.kind);
            dlg.SetStatus(k.kind, k.text);
            const guitest::Capture c = guitest::CaptureClient(dialog);
            EXPECT_GT(Ink(c, statusArea, ::GetSysColor(COLOR_WINDOWTEXT)), 20);
            for (int other : {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_BTNTEXT, COLOR_GRAYTEXT, COLOR_HOTLIGHT})
                EXPECT_EQ(Ink(c, statusArea, ::GetSysColor(other)), 0) << other;
        }
        dlg.SetStatus(StatusError, L"状态 ■■■■");

        // And goes: the palette again, pixel for pixel.
        theme.Switch(false);
        ::SendMessageW(dialog, WM_SYSCOLORCHANGE, 0, 0);
        const guitest::Capture after = guitest::CaptureClient(dialog);
        EXPECT_TRUE(after.pixels == palette.pixels);
    });
}
