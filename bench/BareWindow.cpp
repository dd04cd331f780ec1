// The floor of the start-up and idle-memory figures: a plain Win32 window of the program's client
// size that fills its client area in WM_PAINT. Under VARNELLE_BENCH_STARTUP the same probe as the
// program's benchmark build records the first idle moment after painting and closes it; otherwise
// it stays open.
// Built a second time with BARE_WITH_SERVICES: then it also starts what the program starts before
// its dialog (common controls, OLE, GDI+), which tells that cost apart from the program's own.
// Built a third time with BARE_WITH_CONTENT as well: then it also writes a line in the program's
// Chinese interface face and draws a PNG picture decoded through GDI+ from a memory stream, the
// two things every window of the program does that the services alone do not.
// Built a fourth time with BARE_WITH_ENDED_THREAD as well: then it also starts one thread and waits
// for its end before the window, as the program's start-up question worker comes and goes. (Wine
// keeps an ended thread's stacks committed until another thread ends; Windows frees them at once.)
#include <windows.h>

#ifdef BARE_WITH_ENDED_THREAD
#define BARE_WITH_CONTENT
#endif
#ifdef BARE_WITH_CONTENT
#define BARE_WITH_SERVICES
#endif

#ifdef BARE_WITH_SERVICES

#include "CommonControls.h"
#include "GdiPlus.h"
#endif
#ifdef BARE_WITH_CONTENT
#include <shlwapi.h>
#endif

namespace {

#ifdef BARE_WITH_CONTENT
HFONT g_font = nullptr;
IStream* g_pictureBytes = nullptr;
gp::Image g_picture;

// What the program's feedback bar does with each of its pictures (resource 300 here too).
void LoadContent(HINSTANCE instance)
{
    g_font = ::CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei UI");
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(300), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return;
    g_pictureBytes = ::SHCreateMemStream(static_cast<const BYTE*>(bytes), ::SizeofResource(instance, found));
    if (g_pictureBytes)
        gp::GdipCreateBitmapFromStream(g_pictureBytes, reinterpret_cast<gp::GpBitmap**>(g_picture.out()));
}

void PaintContent(HDC dc)
{
    HGDIOBJ previous = ::SelectObject(dc, g_font);
    RECT line{20, 20, 580, 44};
    ::DrawTextW(dc, L"请先选择游戏根目录。", -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    if (g_picture) {
        gp::Graphics graphics;
        gp::GdipCreateFromHDC(dc, graphics.out());
        gp::GdipDrawImageRectI(graphics.get(), g_picture.get(), 20, 60, 24, 24);
    }
}

void FreeContent()
{
    g_picture.reset();
    if (g_pictureBytes) g_pictureBytes->Release();
    if (g_font) ::DeleteObject(g_font);
}
#endif

LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(hwnd, &paint);
        ::FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
#ifdef BARE_WITH_CONTENT
        PaintContent(dc);
#endif
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int)
{
#ifdef BARE_WITH_SERVICES
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    comctl::InitCommonControlsEx(&controls);
    if (FAILED(::OleInitialize(nullptr))) return 3;
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (!gp::LoadGdiPlus() || gp::GdiplusStartup(&token, &input, nullptr) != gp::Ok) return 4;
#endif
#ifdef BARE_WITH_CONTENT
    LoadContent(instance);
#endif
#ifdef BARE_WITH_ENDED_THREAD
    HANDLE worker = ::CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    if (!worker) return 5;
    ::WaitForSingleObject(worker, INFINITE);
    ::CloseHandle(worker);
#endif

    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = BareProc;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    type.lpszClassName = L"VarnelleBenchBare";
    if (!::RegisterClassExW(&type)) return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rect{0, 0, 600, 330};
    ::AdjustWindowRectEx(&rect, style, FALSE, 0);
    // Centred in the work area like the program's dialog, so both appear under the same pointer.
    RECT work{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HWND hwnd = ::CreateWindowExW(
        0, type.lpszClassName, L"Bare window", style, work.left + (work.right - work.left - width) / 2,
        work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 2;
    ::ShowWindow(hwnd, SW_SHOWNORMAL);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
#ifdef BARE_WITH_CONTENT
    FreeContent();
#endif
#ifdef BARE_WITH_SERVICES
    gp::GdiplusShutdown(token);
    ::OleUninitialize();
#endif
    return 0;
}
