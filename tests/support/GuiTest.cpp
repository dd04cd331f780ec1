#include "GuiTest.h"


#include <algorithm>
#include <cwctype>

#include "Afx.h"
#include "SystemLibrary.h"

#include <gtest/gtest.h>

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace guitest {

namespace {

// The Windows 10 DPI functions, which the tests compare against; they are not imported, so the
// test programs build for Windows 7 as the program does.
template <typename Function>
Function User32Function(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

UINT ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

void RunWithoutNewerDpiFunctions(const std::function<void()>& check)
{
    SCOPED_TRACE("without the Windows 10 DPI functions");
    static int refused;
    refused = 0;
    g_loadLibraryEx = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
        std::wstring lower(name);
        for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
        for (const wchar_t* missing : {L"user32.dll", L"shcore.dll"}) {
            const std::wstring tail(missing);
            if (lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0) {
                ++refused;
                ::SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
        }
        return ::LoadLibraryExW(name, file, flags);
    };
    check();
    g_loadLibraryEx = ::LoadLibraryExW;
    EXPECT_GT(refused, 0) << "nothing was looked up";
}

UINT WindowDpi(HWND hwnd)
{
    static const auto forWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    return forWindow ? forWindow(hwnd) : 0;
}

Capture CaptureDC(HDC source, int x, int y, int width, int height)
{
    Capture capture;
    if (width <= 0 || height <= 0) return capture;
    capture.width = width;
    capture.height = height;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = ::CreateCompatibleDC(source);
    HBITMAP bitmap = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    ::GdiFlush();
    capture.pixels.resize(static_cast<size_t>(width) * height);
    const auto* row = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < capture.pixels.size(); ++i) {
        const DWORD bgra = row[i];
        capture.pixels[i] = RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    return capture;
}

Capture CaptureClient(HWND hwnd)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    HDC dc = ::GetDC(hwnd);
    Capture capture = CaptureDC(dc, 0, 0, client.right, client.bottom);
    ::ReleaseDC(hwnd, dc);
    return capture;
}

Capture CaptureScreen(const RECT& rect)
{
    HDC dc = ::GetDC(nullptr);
    Capture capture = CaptureDC(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ::ReleaseDC(nullptr, dc);
    return capture;
}

void PressKey(WORD key, HWND dialog)
{
    ::SetForegroundWindow(dialog);
    INPUT input[2]{};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
    const DWORD start = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (::IsDialogMessageW(dialog, &msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (::GetTickCount() - start < 100);
}

Capture DrawnItem(CButton& button, UINT itemState)
{
    RECT rect{};
    button.GetClientRect(&rect);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, rect.right, rect.bottom);
    HGDIOBJ previous = ::SelectObject(memory, canvas);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(button.GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = itemState;
    item.hwndItem = button.GetSafeHwnd();
    item.hDC = memory;
    item.rcItem = rect;
    button.DrawItem(&item);
    Capture capture = CaptureDC(memory, 0, 0, rect.right, rect.bottom);
    ::SelectObject(memory, previous);
    ::DeleteObject(canvas);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return capture;
}

Capture DrawIconOnWhite(HICON icon, int size)
{
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ previous = ::SelectObject(memory, canvas);
    const RECT all{0, 0, size, size};
    ::FillRect(memory, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    Capture capture = CaptureDC(memory, 0, 0, size, size);
    ::SelectObject(memory, previous);
    ::DeleteObject(canvas);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return capture;
}

int IconWidth(HICON icon)
{
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

void Pump(DWORD ms)
{
    const DWORD start = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (ms) ::Sleep(5);
    } while (::GetTickCount() - start < ms);
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start >= ms) return done();
        Pump(10);
    }
    return true;
}

namespace {

struct ModalRun {
    CDialog* dlg;
    const std::function<void(HWND)>* body;
    bool endAfterBody;
    DWORD ms;
    bool done;
    UINT_PTR deadline;
};
ModalRun* g_run = nullptr;

void CALLBACK DeadlineTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    if (g_run && g_run->deadline == id) {
        g_run->deadline = 0;
        if (g_run->dlg->GetSafeHwnd()) g_run->dlg->EndDialog(static_cast<int>(kStillOpen));
    }
}

void CALLBACK ModalTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    ModalRun* run = g_run;
    if (!run || run->done) return;
    HWND hwnd = run->dlg->GetSafeHwnd();
    if (!hwnd || !::IsWindowVisible(hwnd)) return;
    run->done = true;
    ::KillTimer(nullptr, id);
    (*run->body)(hwnd);
    if (!run->dlg->GetSafeHwnd()) return;
    if (run->endAfterBody) {
        run->dlg->EndDialog(IDCANCEL);
    } else {
        run->deadline = ::SetTimer(nullptr, 0, run->ms, DeadlineTimer);
    }
}

INT_PTR Run(CDialog& dlg, const std::function<void(HWND)>& body, bool endAfterBody, DWORD ms)
{
    ModalRun run{&dlg, &body, endAfterBody, ms, false, 0};
    ModalRun* outer = g_run;
    g_run = &run;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, ModalTimer);
    const INT_PTR result = dlg.DoModal();
    if (!run.done) ::KillTimer(nullptr, timer);
    if (run.deadline) ::KillTimer(nullptr, run.deadline);
    g_run = outer;
    return result;
}

} // namespace

INT_PTR RunModal(CDialog& dlg, const std::function<void(HWND)>& body)
{
    return Run(dlg, body, true, 0);
}

INT_PTR RunModalThenLoop(CDialog& dlg, const std::function<void(HWND)>& body, DWORD ms)
{
    return Run(dlg, body, false, ms);
}

namespace {

struct Watch {
    std::wstring className;
    std::function<void(HWND)> fn;
    std::vector<HWND> before;
};
std::vector<Watch*> g_watches;
UINT_PTR g_watchTimer = 0;

struct Collect {
    const std::wstring* className;
    std::vector<HWND>* found;
};

BOOL CALLBACK CollectWindows(HWND hwnd, LPARAM param)
{
    auto* collect = reinterpret_cast<Collect*>(param);
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    if (::IsWindowVisible(hwnd) && *collect->className == name) collect->found->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> WindowsOfClass(const std::wstring& className)
{
    std::vector<HWND> found;
    Collect collect{&className, &found};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindows, reinterpret_cast<LPARAM>(&collect));
    return found;
}

void CALLBACK WatchTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    for (size_t i = 0; i < g_watches.size(); ++i) {
        Watch* watch = g_watches[i];
        for (HWND hwnd : WindowsOfClass(watch->className)) {
            if (std::find(watch->before.begin(), watch->before.end(), hwnd) != watch->before.end()) continue;
            g_watches.erase(g_watches.begin() + static_cast<long>(i));
            if (g_watches.empty()) {
                ::KillTimer(nullptr, id);
                g_watchTimer = 0;
            }
            watch->fn(hwnd);
            delete watch;
            return;
        }
    }
}

} // namespace

void WhenWindowAppears(const wchar_t* className, std::function<void(HWND)> fn)
{
    auto* watch = new Watch{className, std::move(fn), WindowsOfClass(className)};
    if (g_watches.empty()) g_watchTimer = ::SetTimer(nullptr, 0, 20, WatchTimer);
    g_watches.push_back(watch);
}

void StopWatching()
{
    for (Watch* watch : g_watches) delete watch;
    g_watches.clear();
    if (g_watchTimer) ::KillTimer(nullptr, g_watchTimer);
    g_watchTimer = 0;
}

std::wstring MessageBoxText(HWND box)
{
    return WindowText(::GetDlgItem(box, 0xFFFF));
}

void PressOk(HWND box)
{
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

int RunSelfAtSystemDpi(UINT dpi, const char* testName)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return -1;
    DWORD old = 0;
    DWORD size = sizeof(old);
    const bool hadOld =
        ::RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
    ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));

    wchar_t self[MAX_PATH * 4] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=";
    for (const char* c = testName; *c; ++c) commandLine.push_back(static_cast<wchar_t>(*c));
    ::SetEnvironmentVariableW(L"VARNELLE_TEST_DPI", std::to_wstring(dpi).c_str());

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD code = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 120000);
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::SetEnvironmentVariableW(L"VARNELLE_TEST_DPI", nullptr);
    if (hadOld) {
        ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof(old));
    } else {
        ::RegDeleteValueW(key, L"LogPixels");
    }
    ::RegCloseKey(key);
    return static_cast<int>(code);
}

UINT ChildSystemDpi()
{
    wchar_t value[16] = {};
    if (!::GetEnvironmentVariableW(L"VARNELLE_TEST_DPI", value, 16)) return 0;
    return static_cast<UINT>(_wtoi(value));
}

SIZE ClientSize(HWND hwnd)
{
    RECT rect{};
    ::GetClientRect(hwnd, &rect);
    return {rect.right, rect.bottom};
}

RECT ChildRect(HWND child)
{
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring WindowText(HWND hwnd)
{
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, &text[0], length + 1)));
    return text;
}

int FontHeight(HWND hwnd)
{
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    if (!font || !::GetObjectW(font, sizeof(logFont), &logFont)) return 0;
    return -logFont.lfHeight;
}

void ExpectWindowForClient(HWND hwnd, int cx, int cy, UINT dpi)
{
    RECT wanted{0, 0, cx, cy};
    static const auto adjust =
        User32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    adjust(&wanted, static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
           static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.right - window.left, wanted.right - wanted.left);
    EXPECT_EQ(window.bottom - window.top, wanted.bottom - wanted.top);
    if (WindowDpi(hwnd) == dpi) {
        const SIZE client = ClientSize(hwnd);
        EXPECT_EQ(client.cx, cx);
        EXPECT_EQ(client.cy, cy);
    }
}

SIZE AnnouncedSize(HWND hwnd, UINT dpi)
{
    SIZE size{-1, -1};
    if (!::SendMessageW(hwnd, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size))) return {-1, -1};
    return size;
}

RECT ChangeDpi(HWND hwnd, UINT dpi)
{
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    const UINT old = WindowDpi(hwnd) ? WindowDpi(hwnd) : 96;
    SIZE size = AnnouncedSize(hwnd, dpi);
    if (size.cx < 0) {
        size = {::MulDiv(window.right - window.left, static_cast<int>(dpi), static_cast<int>(old)),
                ::MulDiv(window.bottom - window.top, static_cast<int>(dpi), static_cast<int>(old))};
    }
    RECT suggested{window.left, window.top, window.left + size.cx, window.top + size.cy};
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
}

namespace {

struct FindCaption {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK FindByCaption(HWND hwnd, LPARAM param)
{
    auto* find = reinterpret_cast<FindCaption*>(param);
    if (::IsWindowVisible(hwnd) && WindowText(hwnd) == find->caption) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND WaitForWindow(const wchar_t* caption, DWORD ms)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        FindCaption find{caption, nullptr};
        ::EnumThreadWindows(::GetCurrentThreadId(), FindByCaption, reinterpret_cast<LPARAM>(&find));
        if (find.found || ::GetTickCount() - start >= ms) return find.found;
        Pump(10);
    }
}

PROCESS_INFORMATION StartSuspendedCmd(const std::wstring& arguments)
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    std::wstring line = L"cmd.exe " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &info))
        info = PROCESS_INFORMATION{};
    return info;
}

} // namespace guitest
