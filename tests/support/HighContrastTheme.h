#pragma once

// A contrast theme as far as the program can tell: its high-contrast query answers yes (Wine refuses
// SPI_SETHIGHCONTRAST, so the query is swapped) and the system colours form a scheme in which every
// colour differs from the others and from the palette, so a pixel tells which role painted it.
// The old colours and the real query come back at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include "Colors.h"

namespace guitest {

class HighContrastTheme {
public:
    static constexpr int kElements[] = {COLOR_WINDOW,    COLOR_WINDOWTEXT,    COLOR_BTNFACE,  COLOR_BTNTEXT,
                                        COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT, COLOR_HOTLIGHT};
    static constexpr int kCount = sizeof(kElements) / sizeof(kElements[0]);
    static constexpr COLORREF kScheme[kCount] = {RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFE), RGB(0x20, 0x20, 0x20),
                                                 RGB(0xF0, 0xF0, 0xA0), RGB(0x1A, 0xEB, 0xFF), RGB(0x10, 0x10, 0x40),
                                                 RGB(0x3F, 0xF2, 0x3F), RGB(0xFF, 0xFF, 0x00)};

    HighContrastTheme()
    {
        for (int i = 0; i < kCount; ++i) m_saved[i] = ::GetSysColor(kElements[i]);
        ::SetSysColors(kCount, kElements, kScheme);
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(::GetSysColor(kElements[i]), kScheme[i]) << kElements[i];
    }
    ~HighContrastTheme()
    {
        Switch(false);
        g_highContrastQuery = m_query;
        ::SetSysColors(kCount, kElements, m_saved);
    }
    HighContrastTheme(const HighContrastTheme&) = delete;
    HighContrastTheme& operator=(const HighContrastTheme&) = delete;

    // High contrast on or off, as the program's query sees it.
    void Switch(bool on)
    {
        g_highContrastQuery = on ? [] { return true; } : [] { return false; };
    }

private:
    COLORREF m_saved[kCount] = {};
    HighContrastQuery m_query = g_highContrastQuery;
};

} // namespace guitest
