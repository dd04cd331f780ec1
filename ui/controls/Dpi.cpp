#include "Dpi.h"

#include "SystemLibrary.h"

UINT SystemDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT DpiForWindow(HWND hwnd)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    if (const auto forWindow = SystemFunction<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow")) {
        const UINT dpi = forWindow(hwnd);
        return dpi != 0 ? dpi : 96;
    }
    // MDT_EFFECTIVE_DPI. The answer is the monitor's own only for a per-monitor aware process; the
    // manifest's dpiAware "True/PM" makes the program one on 8.1.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (const auto forMonitor = SystemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0;
        UINT y = 0;
        if (SUCCEEDED(forMonitor(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) && y != 0) return y;
    }
    return SystemDpi();
}

void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi)
{
    using AdjustFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    if (const auto adjust = SystemFunction<AdjustFunction>(L"user32.dll", "AdjustWindowRectExForDpi")) {
        adjust(rect, style, FALSE, exStyle, dpi);
        return;
    }
    ::AdjustWindowRectEx(rect, style, FALSE, exStyle);
}

int SystemMetricForDpi(int index, UINT dpi)
{
    using MetricFunction = int(WINAPI*)(int, UINT);
    if (const auto metric = SystemFunction<MetricFunction>(L"user32.dll", "GetSystemMetricsForDpi"))
        return metric(index, dpi);
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}
