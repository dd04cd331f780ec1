#include "ElevatedCopy.h"

#include <windows.h>

#include "Directories.h"
#include "ElevatedReplace.h"
#include "Handle.h"
#include "MessageLoop.h"
#include "Thread.h"

namespace {

const wchar_t kCopyClass[] = L"Qorvath.Varnelle.ElevatedCopy";

Handle g_worker;

// A log-off waits for the replacement, as it does for the main window's.
LRESULT CALLBACK CopyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const bool replacing = g_worker && ::WaitForSingleObject(g_worker.Get(), 0) == WAIT_TIMEOUT;
    switch (msg) {
    case WM_QUERYENDSESSION:
        // Windows does not let a process without a visible window refuse a log-off, and ends it
        // about 5 s after this query. So it says yes at once, and WM_ENDSESSION holds the session
        // for what is left of the replacement, whose retries end within about 3 s.
        if (replacing) ::ShutdownBlockReasonCreate(hwnd, L"正在替换配置文件…");
        return TRUE;
    case WM_ENDSESSION:
        // The session ends when this returns: not between two steps of the replacement.
        if (wParam && replacing) ::WaitForSingleObject(g_worker.Get(), INFINITE);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The hidden top-level window; null when it cannot be made, which costs only the log-off wait.
HWND CreateCopyWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CopyWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kCopyClass;
    ::RegisterClassExW(&wc);
    return ::CreateWindowExW(0, kCopyClass, L"Varnelle", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

} // namespace

int RunElevatedCopy(const wchar_t* commandLine)
{
    ElevatedRequest request;
    if (!ParseElevatedArguments(commandLine, request)) return 2;
    // Any program can start this copy and its prompt names Varnelle: it writes only for the
    // window that started it and waits for it on the channel.
    const Handle pipe(ConnectToChannel(request.channel));
    if (!pipe || !ServedByStarter(pipe.Get())) return 4;

    const HWND window = CreateCopyWindow();
    ReplaceOutcome outcome;
    // The program folder is this copy's own, as the window's is.
    const std::wstring folder = request.folder;
    g_worker = RunOnThread([&outcome, &folder] { outcome = ReplaceCatchingAll(GetProgramDirectory(), folder); });
    if (g_worker) RunMessageLoop(g_worker.Get(), nullptr, nullptr);
    if (outcome.m_message.empty()) outcome.m_message = L"替换失败";
    if (window) {
        ::ShutdownBlockReasonDestroy(window);
        ::DestroyWindow(window);
    }
    g_worker.Reset();

    if (!SendReport(pipe.Get(), outcome)) return 3;
    return outcome.m_succeeded ? 0 : 1;
}
