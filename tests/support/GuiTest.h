#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CDialog;
class CButton;

namespace guitest {

// Pixels of a window's client area (or any DC area) read back after painting, as COLORREFs.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Repaints what is pending, then copies the client area from the window's own surface.
Capture CaptureClient(HWND hwnd);
// Copies a rectangle of the screen (what the user sees).
Capture CaptureScreen(const RECT& rect);
// Copies a rectangle of any device context, a memory DC with a drawing in it for example.
Capture CaptureDC(HDC source, int x, int y, int width, int height);
// What an icon shows, drawn at size x size on white.
Capture DrawIconOnWhite(HICON icon, int size);
// Width of the image an icon holds; 0 for no icon.
int IconWidth(HICON icon);

// Dispatches whatever is queued, for about ms milliseconds.
void Pump(DWORD ms = 0);
// Dispatches messages until done() is true or ms have passed; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000);

// Runs dlg.DoModal(); once its window is up, calls body from inside the modal loop. If the dialog
// is still open afterwards it is ended with IDCANCEL. Returns DoModal's result.
INT_PTR RunModal(CDialog& dlg, const std::function<void(HWND)>& body);
// Like RunModal, but after body returns the dialog's own loop goes on handling what body posted;
// a dialog still open after ms is ended with kStillOpen.
constexpr INT_PTR kStillOpen = 0x5EED;
INT_PTR RunModalThenLoop(CDialog& dlg, const std::function<void(HWND)>& body, DWORD ms = 3000);

// Calls fn once for the next visible top-level window of this thread with the given class (e.g.
// L"#32770" for dialogs and message boxes) that was not there when this was called. fn runs from a
// timer inside whatever modal loop is running then. Returns at once.
void WhenWindowAppears(const wchar_t* className, std::function<void(HWND)> fn);
// Drops every watch that has not fired yet.
void StopWatching();
// The text of a message box (its static control) and a click on its OK button.
std::wstring MessageBoxText(HWND box);
void PressOk(HWND box);

// Wine takes the system DPI from the registry when a process starts. RunSelfAtSystemDpi runs the
// named test of this program again in a child process started at that DPI and returns its exit
// code; inside that child, ChildSystemDpi() returns the DPI (0 elsewhere).
int RunSelfAtSystemDpi(UINT dpi, const char* testName);
UINT ChildSystemDpi();

// GetDpiForWindow (Windows 10 1607), looked up; 0 where it is missing.
UINT WindowDpi(HWND hwnd);
// The system DPI, as the screen's device context reports it.
UINT ScreenDpi();

// Runs check while run-time lookups in user32 and shcore fail, as the per-window and per-monitor DPI
// functions do on Windows 7, so the program takes its fallbacks; expects it to have asked for one.
void RunWithoutNewerDpiFunctions(const std::function<void()>& check);

// Presses and releases a key for real (SendInput), as the keyboard does, and lets it through the
// dialog's keyboard handling (IsDialogMessage) as the dialog's own loop would.
void PressKey(WORD key, HWND dialog);
// What owner-drawn button draws in DrawItem for the given item state, into a memory DC of its
// client size.
Capture DrawnItem(CButton& button, UINT itemState);

// Client-area size in pixels.
SIZE ClientSize(HWND hwnd);
// Rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND child);
std::wstring WindowText(HWND hwnd);
// Character height (negated lfHeight) of the font a window uses.
int FontHeight(HWND hwnd);

// Expects the window to have the size that gives a client of cx x cy at dpi. Under Wine the frame
// keeps the metrics of the process's start-up DPI, so the client itself is compared only when
// dpi is the window's own.
void ExpectWindowForClient(HWND hwnd, int cx, int cy, UINT dpi);

// The window size the window announces for dpi in WM_GETDPISCALEDSIZE; {-1, -1} when it does not
// answer.
SIZE AnnouncedSize(HWND hwnd, UINT dpi);
// Sends WM_DPICHANGED with the rectangle Windows would suggest and returns it: same top-left, and
// the announced size, or the size scaled linearly when the window announces none.
RECT ChangeDpi(HWND hwnd, UINT dpi);

// Finds a visible top-level window of this thread with the exact caption, waiting up to ms.
HWND WaitForWindow(const wchar_t* caption, DWORD ms = 5000);

// The system's cmd.exe with these arguments, started suspended and without a window: a real
// process that runs only once its thread is resumed. Null handles when it cannot start.
PROCESS_INFORMATION StartSuspendedCmd(const std::wstring& arguments);

} // namespace guitest
