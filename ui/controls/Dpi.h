#pragma once

#include <windows.h>

// Windows 10 1703 asks for the size a window takes at a new DPI.
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

// A length given at 96 DPI in device pixels at dpi, rounded half away from zero.
inline int ScaleForDpi(int value, UINT dpi)
{
    return ::MulDiv(value, static_cast<int>(dpi), 96);
}

// The program runs from Windows 7 SP1 on; the per-window DPI functions came with Windows 10 1607.
// These look them up and fall back to what the older systems have.

// The DPI the window is drawn at: its own (Windows 10 1607), else that of its monitor (8.1), else the
// system DPI, which 7 and 8 use for every monitor.
UINT DpiForWindow(HWND hwnd);
// The system DPI: that of the primary monitor when the user signed in.
UINT SystemDpi();
// AdjustWindowRectEx with the frame metrics of dpi; before 1607 those of the system DPI.
void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);
// GetSystemMetrics at dpi; before 1607 the system DPI's value scaled to dpi.
int SystemMetricForDpi(int index, UINT dpi);
