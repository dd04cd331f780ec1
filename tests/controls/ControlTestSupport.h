#pragma once

// Helpers shared by the tests of the custom-drawn controls.
#include <windows.h>

#include "Afx.h"
#include "GuiTest.h"
#include "resource.h"

namespace controltest {

// The empty main dialog template, moved to a known place, as a parent for controls made in a test.
class HostDlg : public CDialog {
public:
    HostDlg() : CDialog(IDD_MAIN_DIALOG, nullptr) {}

protected:
    BOOL OnInitDialog() override
    {
        SetWindowPos(nullptr, 80, 80, 700, 420, SWP_NOZORDER);
        return TRUE;
    }
};

// The whole window, frame included, exactly as it is on its surface now: nothing is repainted
// first, so a test sees only what the control has already drawn.
inline guitest::Capture CaptureWindowAsIs(HWND hwnd)
{
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    guitest::Capture capture;
    capture.width = window.right - window.left;
    capture.height = window.bottom - window.top;
    if (capture.width <= 0 || capture.height <= 0) return capture;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = capture.width;
    info.bmiHeader.biHeight = -capture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC source = ::GetWindowDC(hwnd);
    HDC memory = ::CreateCompatibleDC(source);
    HBITMAP bitmap = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, capture.width, capture.height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height);
    for (size_t i = 0; i < capture.pixels.size(); ++i) {
        const DWORD p = pixels[i];
        capture.pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(hwnd, source);
    return capture;
}

// Moves the real pointer to a point of hwnd's client area and lets its messages through.
inline void MoveCursorTo(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ::ClientToScreen(hwnd, &p);
    ::SetCursorPos(p.x, p.y);
    guitest::Pump(20);
}

} // namespace controltest
